// The colour-managed view: the Src and Dst views and the live preview show
// the picture's numbers converted from its embedded profile to the display's.
// Only painting goes through it, over the update rectangle, after the look.
#include <QGuiApplication>

#include <cstdlib>
#include <memory>

#if defined(VELMORA_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include "MainWindow.h"
#include "PaintPanel.h"

namespace velmora {

namespace {

// The X screen's profile as colour-managed X programs publish it (the
// _ICC_PROFILE property of the first screen's root window); empty without
// an X display or without the property, or when it is over kMaxBytes.
std::string ReadDisplayProfile()
{
#if defined(VELMORA_HAVE_XCB) && QT_CONFIG(xcb)
    constexpr uint32_t kMaxBytes = 16u << 20;
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return {};
    struct TFree {
        void operator()(void* reply) const { std::free(reply); }
    };
    static constexpr char kName[] = "_ICC_PROFILE";
    const std::unique_ptr<xcb_intern_atom_reply_t, TFree> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE) return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (!screen) return {};
    const std::unique_ptr<xcb_get_property_reply_t, TFree> property(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, screen->root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, kMaxBytes / 4),
        nullptr));
    if (!property || property->format != 8 || property->bytes_after != 0) return {};
    const int length = xcb_get_property_value_length(property.get());
    if (length <= 0) return {};
    return std::string(static_cast<const char*>(xcb_get_property_value(property.get())), std::size_t(length));
#else
    return {};
#endif
}

}  // namespace

void TMainWindow::CreateColourManagedView() { FDisplayProfile = ReadDisplayProfile(); }

bool TMainWindow::ColourManagedViewOn() const
{
    return ActionViewColourManaged && ActionViewColourManaged->isChecked();
}

void TMainWindow::OnViewColourManaged()
{
    FSrcPanel->update();
    FDstPanel->update();
}

void TMainWindow::SetDisplayProfile(std::string profile)
{
    FDisplayProfile = std::move(profile);
    FViewTransformBuilt = false;
    FSrcPanel->update();
    FDstPanel->update();
}

const TColourTransform& TMainWindow::ViewTransform()
{
    // Checked on every paint, so an open, a paste or a store refilled later
    // needs no call of its own: the profile is a few kilobytes to compare.
    std::string source = ColourManagedViewOn() ? FSegmentStore.IccProfile() : FDisplayProfile;
    if (!FViewTransformBuilt || source != FViewSourceProfile) {
        FViewTransform = TColourTransform(source, FDisplayProfile);
        FViewSourceProfile = std::move(source);
        FViewTransformBuilt = true;
    }
    return FViewTransform;
}

}  // namespace velmora
