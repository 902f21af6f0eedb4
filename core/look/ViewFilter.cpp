// The view filter: decodes a view mode code once per call and runs the
// look's transform over a clipped rectangle, row by row.
//
// Codes: look = code / 10000, level = code % 10000 (both truncated toward
// zero). 0 is the plain view, 1 the colorish look; 10000..110000 are the
// looks below with their level. Black and white and the single-colour deep
// looks use the level as a share in tenths and deep yellow turns it into a
// weight 10 - level, so for them a level outside 0..9 would blend with
// negative or over-unit weights and leave 0..255; such a code names no look
// here. The tabled looks use the 'other' strength for such levels.
#include "look/ViewFilter.h"

#include <algorithm>

#include "base/CpuFeatures.h"
#include "look/LookKernels.h"

namespace velmora {

namespace {

constexpr int32_t kLookStep = 10000;

// Level -> strength S for levels 0..9; the last entry serves every other level.
constexpr int32_t kVividStrength[11] = {1, 2, 3, 4, 5, 6, 8, 10, 13, 16, 16};
constexpr int32_t kMattariStrength[11] = {5, 10, 13, 16, 20, 26, 32, 40, 54, 64, 32};
constexpr int32_t kMiyabiStrength[11] = {6, 10, 13, 16, 21, 26, 32, 40, 50, 64, 32};
constexpr int32_t kToneStrength[11] = {3, 4, 5, 7, 9, 12, 17, 24, 40, 84, 3};  // sepia and uguisu

bool IsDigitLevel(int32_t level) { return level >= 0 && level <= 9; }

int32_t Strength(const int32_t (&table)[11], int32_t level) { return table[IsDigitLevel(level) ? level : 10]; }

TLook Look(TLookKind kind, int32_t p1, int32_t p2 = 0, int32_t p3 = 0) { return TLook{kind, p1, p2, p3}; }

// Looks that cannot change any pixel: the filter returns before touching a row.
bool IsIdentity(const TLook& look)
{
    switch (look.Kind) {
    case TLookKind::None: return true;
    case TLookKind::Colorish:
    case TLookKind::Deep3Colors: return look.P1 == 0 && look.P2 == 0 && look.P3 == 0;
    default: return false;
    }
}

}  // namespace

TLook DecodeViewMode(int32_t code, uint32_t colour)
{
    if (code == 1) {
        // The colour's bytes from the low end are red, green, blue.
        return Look(TLookKind::Colorish, int32_t(colour & 0xFF) - 128, int32_t((colour >> 8) & 0xFF) - 128,
                    int32_t((colour >> 16) & 0xFF) - 128);
    }
    const int32_t look = code / kLookStep;
    const int32_t level = code % kLookStep;
    switch (look) {
    case 1: return IsDigitLevel(level) ? Look(TLookKind::Gray, level) : TLook{};
    case 2: return Look(TLookKind::Vivid, Strength(kVividStrength, level));
    case 3: return Look(TLookKind::Mattari, Strength(kMattariStrength, level));
    case 4: return Look(TLookKind::Miyabi, Strength(kMiyabiStrength, level));
    case 5: return Look(TLookKind::Sepia, Strength(kToneStrength, level));
    case 6: return Look(TLookKind::Uguisu, Strength(kToneStrength, level));
    case 7: return IsDigitLevel(level) ? Look(TLookKind::DeepRed, level) : TLook{};
    case 8: return IsDigitLevel(level) ? Look(TLookKind::DeepGreen, level) : TLook{};
    case 9: return IsDigitLevel(level) ? Look(TLookKind::DeepBlue, level) : TLook{};
    case 10: return Look(TLookKind::Deep3Colors, level % 10, (level / 10) % 10, (level / 100) % 10);
    case 11: return IsDigitLevel(level) ? Look(TLookKind::DeepYellow, 10 - level) : TLook{};
    default: return TLook{};  // 0 (plain view, or a level part that names nothing) and unknown looks
    }
}

bool IsMenuViewModeCode(int32_t code)
{
    if (code == 0 || code == 1) return true;
    const int32_t look = code / kLookStep;
    const int32_t level = code % kLookStep;
    if (look == 10) return level >= 0 && level <= 999;
    return look >= 1 && look <= 11 && IsDigitLevel(level);
}

namespace looks {

namespace {

template <class Curve>
void SetCurve(TLookPlan& plan, int channel, Curve curve)
{
    plan.Used[channel] = true;
    const int shift = 16 - 8 * channel;
    for (int x = 0; x < 256; ++x) {
        const int value = curve(x);
        plan.CurveByte[channel][x] = uint8_t(value);
        plan.CurveWord[channel][x] = uint32_t(value) << shift;
    }
}

}  // namespace

bool PrepareLookPlan(const TLook& look, TLookPlan& plan)
{
    plan.Look = look;
    const int32_t a = look.P1, b = look.P2, c = look.P3;
    auto digits = [](int32_t v) { return v >= 0 && v <= 9; };
    switch (look.Kind) {
    case TLookKind::None: return true;
    case TLookKind::Colorish:
        if (a < -128 || a > 127 || b < -128 || b > 127 || c < -128 || c > 127) return false;
        SetCurve(plan, 0, [a](int x) { return ColorishChannel(x, a, 100); });
        SetCurve(plan, 1, [b](int x) { return ColorishChannel(x, b, 100); });
        SetCurve(plan, 2, [c](int x) { return ColorishChannel(x, c, 128); });
        return true;
    case TLookKind::Gray: return digits(a);
    case TLookKind::Vivid: return a >= 0 && a <= 16;
    case TLookKind::Mattari:
    case TLookKind::Miyabi: return a >= 0 && a <= 64;
    case TLookKind::Sepia:
    case TLookKind::Uguisu:
        if (a < 3 || a > 84) return false;
        plan.Tone = MakeDivider(uint32_t(a + 6), uint32_t(a + 6) * 255);
        if (look.Kind == TLookKind::Sepia) {
            SetCurve(plan, 0, [](int x) { return LiftCurve(x, 4, 8); });
        } else {
            SetCurve(plan, 0, [](int x) { return LiftCurve(x, 28, 2); });
            SetCurve(plan, 1, [](int x) { return LiftCurve(x, 4, 8); });
        }
        SetCurve(plan, 2, [](int x) { return DropCurve(x); });
        return plan.Tone.Valid;
    case TLookKind::DeepRed:
    case TLookKind::DeepGreen:
    case TLookKind::DeepBlue: {
        if (!digits(a)) return false;
        const int which = look.Kind == TLookKind::DeepRed ? 0 : look.Kind == TLookKind::DeepGreen ? 1 : 2;
        for (int i = 0; i < 3; ++i) {
            // Pixels dominated by another channel: y * 10 / 10, unchanged.
            plan.Keep[i] = i == which ? a : 10;
            plan.Pull[i] = i == which ? 10 - a : 0;
        }
        plan.DeepDivisor = kByTen;
        return true;
    }
    case TLookKind::Deep3Colors: {
        if (!digits(a) || !digits(b) || !digits(c)) return false;
        const int32_t k[3] = {a, b, c};
        for (int i = 0; i < 3; ++i) {
            plan.Keep[i] = 9 - k[i];
            plan.Pull[i] = k[i];
        }
        plan.DeepDivisor = kByNine;
        return true;
    }
    case TLookKind::DeepYellow: return a >= 1 && a <= 10;
    }
    return false;
}

}  // namespace looks

bool LookKernelSupported(TLookKernelKind kind)
{
    const TCpuFeatures& cpu = CpuFeatures();
    switch (kind) {
    case TLookKernelKind::Scalar: return true;
    case TLookKernelKind::Avx2: return cpu.Avx2;
    case TLookKernelKind::Avx512: return cpu.Avx512F && cpu.Avx512BW && cpu.Avx512Vbmi;
    }
    return false;
}

TLookKernelKind SelectedLookKernel()
{
    static const TLookKernelKind kind = [] {
        if (CpuFeatures().ForceScalar) return TLookKernelKind::Scalar;
        if (LookKernelSupported(TLookKernelKind::Avx512)) return TLookKernelKind::Avx512;
        if (LookKernelSupported(TLookKernelKind::Avx2)) return TLookKernelKind::Avx2;
        return TLookKernelKind::Scalar;
    }();
    return kind;
}

const char* LookKernelName(TLookKernelKind kind)
{
    switch (kind) {
    case TLookKernelKind::Scalar: return "scalar";
    case TLookKernelKind::Avx2: return "avx2";
    case TLookKernelKind::Avx512: return "avx512";
    }
    return "scalar";
}

const char* LookKernelName() { return LookKernelName(SelectedLookKernel()); }

void MakeViewBitmapRectWithKernel(TBitmap* bitmap, TRect rect, int32_t code, uint32_t colour, TLookKernelKind kind)
{
    if (!bitmap) return;
    // Our bitmaps are always 32 bits per pixel: there is no format to set.
    rect.Left = std::max(rect.Left, 0);
    rect.Top = std::max(rect.Top, 0);
    rect.Right = std::min(rect.Right, bitmap->Width());
    rect.Bottom = std::min(rect.Bottom, bitmap->Height());
    if (rect.IsEmpty()) return;

    const TLook look = DecodeViewMode(code, colour);
    if (IsIdentity(look)) return;
    const int32_t count = rect.Right - rect.Left;

    using TRun = void (*)(const looks::TLookPlan&, uint32_t*, int32_t);
    TRun run = nullptr;
    if (LookKernelSupported(kind)) {
        if (kind == TLookKernelKind::Avx512) run = looks::RunLookAvx512;
        if (kind == TLookKernelKind::Avx2) run = looks::RunLookAvx2;
    }
    if (run) {
        looks::TLookPlan plan;
        if (looks::PrepareLookPlan(look, plan)) {
            for (int32_t y = rect.Top; y < rect.Bottom; ++y) run(plan, bitmap->ScanLine(y) + rect.Left, count);
            return;
        }
    }
    for (int32_t y = rect.Top; y < rect.Bottom; ++y) ApplyLookScalar(look, bitmap->ScanLine(y) + rect.Left, count);
}

void MakeViewBitmapRect(TBitmap* bitmap, TRect rect, int32_t code, uint32_t colour)
{
    MakeViewBitmapRectWithKernel(bitmap, rect, code, colour, SelectedLookKernel());
}

void MakeViewBitmap(TBitmap* bitmap, int32_t code, uint32_t colour)
{
    if (!bitmap) return;
    MakeViewBitmapRect(bitmap, TRect{0, 0, bitmap->Width(), bitmap->Height()}, code, colour);
}

}  // namespace velmora
