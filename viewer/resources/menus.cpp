#include "viewer/resources/menus.h"

namespace lumo {

namespace {

using Item = MenuItem;

std::vector<MenuItem> SortItems()
{
    return {
        Item::Command(cmd::SortName, u"NAME"),
        Item::Command(cmd::SortExt, u"EXT"),
        Item::Command(cmd::SortType, u"TYPE"),
        Item::Command(cmd::SortSize, u"SIZE"),
        Item::Command(cmd::SortCreate, u"CREATE"),
        Item::Command(cmd::SortWrite, u"WRITE"),
        Item::Separator(),
        Item::Command(cmd::SortRev, u"REV"),
    };
}

} // namespace

Menu MainMenu()
{
    return {{
        Item::Popup(u"FILE",
                    {
                        Item::Command(cmd::Open, u"OPEN"),
                        Item::Separator(),
                        Item::Command(cmd::Next, u"NEXT"),
                        Item::Command(cmd::Prev, u"PREV"),
                        Item::Command(cmd::ArcNext, u"ARC_NEXT"),
                        Item::Command(cmd::ArcPrev, u"ARC_PREV"),
                        Item::Command(cmd::GifAnime, u"GIF_ANIME"),
                        Item::Command(cmd::SlideShow, u"SLIDE_SHOW"),
                        Item::Separator(),
                        Item::Command(cmd::Window, u"WINDOW"),
                        Item::Command(cmd::TopMost, u"TOP_MOST"),
                        Item::Popup(u"SORT", SortItems()),
                        Item::Separator(),
                        Item::Command(cmd::Copy, u"COPY"),
                        Item::Command(cmd::Move, u"MOVE"),
                        Item::Command(cmd::Delete, u"DELETE"),
                        Item::Separator(),
                        Item::Command(cmd::CopyImage, u"COPY_IMAGE"),
                        Item::Command(cmd::SaveImage, u"SAVE_IMAGE"),
                        Item::Command(cmd::Print, u"PRINT"),
                        Item::Separator(),
                        Item::Command(cmd::CgOnly, u"CGONLY"),
                        Item::Command(cmd::Bg, u"BG"),
                        Item::Separator(),
                        Item::Command(cmd::Exit, u"EXIT"),
                    }),
        Item::Popup(u"FIT",
                    {
                        Item::Command(cmd::FitOut, u"FIT_OUT"),
                        Item::Command(cmd::FitIn, u"FIT_IN"),
                        Item::Command(cmd::FitWidth, u"FIT_WIDTH"),
                        Item::Separator(),
                        Item::Command(cmd::Linear, u"LINEAR"),
                    }),
        Item::Popup(u"ZOOM",
                    {
                        Item::Command(cmd::ZoomDown, u"ZOOM_DOWN"),
                        Item::Command(cmd::ZoomReset, u"ZOOM_RESET"),
                        Item::Command(cmd::ZoomUp, u"ZOOM_UP"),
                        Item::Separator(),
                        Item::Command(cmd::MaxZoom, u"MAX_ZOOM"),
                    }),
        Item::Popup(u"ROTATE",
                    {
                        Item::Command(cmd::RotateR, u"ROTATE_R"),
                        Item::Command(cmd::RotateL, u"ROTATE_L"),
                        Item::Separator(),
                        Item::Command(cmd::Exif, u"EXIF"),
                    }),
        Item::Command(cmd::Info, u"INFO", /*grayed=*/true),
    }};
}

Menu ContextMenu()
{
    return {{
        Item::Command(cmd::Prev, u"PREV"),
        Item::Command(cmd::ArcNext, u"ARC_NEXT"),
        Item::Command(cmd::ArcPrev, u"ARC_PREV"),
        Item::Command(cmd::GifAnime, u"GIF_ANIME"),
        Item::Command(cmd::SlideShow, u"SLIDE_SHOW"),
        Item::Separator(),
        Item::Command(cmd::ZoomDown, u"ZOOM_DOWN"),
        Item::Command(cmd::ZoomReset, u"ZOOM_REST"),
        Item::Command(cmd::ZoomUp, u"ZOOM_UP"),
        Item::Separator(),
        Item::Command(cmd::RotateR, u"ROTATE_R"),
        Item::Command(cmd::RotateL, u"ROTATE_L"),
        Item::Command(cmd::Exif, u"EXIF"),
        Item::Separator(),
        Item::Popup(u"FILE",
                    {
                        Item::Command(cmd::Open, u"OPEN"),
                        Item::Separator(),
                        Item::Command(cmd::Copy, u"COPY"),
                        Item::Command(cmd::Move, u"MOVE"),
                        Item::Command(cmd::Delete, u"DELETE"),
                        Item::Separator(),
                        Item::Command(cmd::CopyImage, u"COPY_IMAGE"),
                        Item::Command(cmd::SaveImage, u"SAVE_IMAGE"),
                        Item::Command(cmd::Print, u"PRINT"),
                    }),
        Item::Popup(u"VIEW",
                    {
                        Item::Command(cmd::Window, u"WINDOW"),
                        Item::Command(cmd::TopMost, u"TOP_MOST"),
                        Item::Separator(),
                        Item::Command(cmd::FitOut, u"FIT_OUT"),
                        Item::Command(cmd::FitIn, u"FIT_IN"),
                        Item::Command(cmd::FitWidth, u"FIT_WIDTH"),
                        Item::Separator(),
                        Item::Command(cmd::Linear, u"LINEAR"),
                        Item::Separator(),
                        Item::Command(cmd::MaxZoom, u"MAX_ZOOM"),
                    }),
        Item::Popup(u"SORT", SortItems()),
        Item::Command(cmd::CgOnly, u"CGONLY"),
        Item::Command(cmd::Bg, u"BG"),
        Item::Separator(),
        Item::Command(cmd::Exit, u"EXIT"),
    }};
}

} // namespace lumo
