/*
 * Runs one colour look over a run of pixel words in place, with the single-pixel transforms of the
 * header. The view filter calls it row by row when no fast kernel runs or when the look's
 * parameters do not fit a kernel plan, so its results must match the kernels'.
 */
#include "look/PixelTransforms.h"

namespace velmora {

namespace {

// One loop per look, so the compiler sees the transform with its parameters
// fixed and no switch runs per pixel.
template <class Transform>
void ForEachWord(uint32_t* words, int32_t count, Transform transform)
{
    for (int32_t i = 0; i < count; ++i) words[i] = transform(words[i]);
}

}  // namespace

void ApplyLookScalar(const TLook& look, uint32_t* words, int32_t count)
{
    // Locals, captured by value, keep the parameters fixed while the loop writes through words.
    // Looks with one parameter read only a.
    const int a = look.P1, b = look.P2, c = look.P3;
    // There is no default: a Kind outside the list leaves the words unchanged, as ApplyLook does.
    switch (look.Kind) {
    case TLookKind::None: return;
    case TLookKind::Colorish: ForEachWord(words, count, [=](uint32_t p) { return ColorishPixel(p, a, b, c); }); return;
    case TLookKind::Gray: ForEachWord(words, count, [=](uint32_t p) { return GrayPixel(p, a); }); return;
    case TLookKind::Vivid: ForEachWord(words, count, [=](uint32_t p) { return VividPixel(p, a); }); return;
    case TLookKind::Mattari: ForEachWord(words, count, [=](uint32_t p) { return MattariPixel(p, a); }); return;
    case TLookKind::Miyabi: ForEachWord(words, count, [=](uint32_t p) { return MiyabiPixel(p, a); }); return;
    case TLookKind::Sepia: ForEachWord(words, count, [=](uint32_t p) { return SepiaPixel(p, a); }); return;
    case TLookKind::Uguisu: ForEachWord(words, count, [=](uint32_t p) { return UguisuPixel(p, a); }); return;
    case TLookKind::DeepRed: ForEachWord(words, count, [=](uint32_t p) { return DeepRedPixel(p, a); }); return;
    case TLookKind::DeepGreen: ForEachWord(words, count, [=](uint32_t p) { return DeepGreenPixel(p, a); }); return;
    case TLookKind::DeepBlue: ForEachWord(words, count, [=](uint32_t p) { return DeepBluePixel(p, a); }); return;
    case TLookKind::Deep3Colors:
        // The dominant channel picks a, b or c. With a = 9, the pixel (200, 100, 50) has e = 100
        // and becomes (200, 50, 25).
        ForEachWord(words, count, [=](uint32_t p) { return Deep3ColorsPixel(p, a, b, c); });
        return;
    case TLookKind::DeepYellow: ForEachWord(words, count, [=](uint32_t p) { return DeepYellowPixel(p, a); }); return;
    }
}

}  // namespace velmora
