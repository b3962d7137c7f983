#include "viewer/resources/menus.h"

namespace lumo {

namespace {

using Item = MenuItem;

std::vector<MenuItem> SortItems()
{
    return {
        Item::Command(kCmdSortName, u"NAME"),
        Item::Command(kCmdSortExt, u"EXT"),
        Item::Command(kCmdSortType, u"TYPE"),
        Item::Command(kCmdSortSize, u"SIZE"),
        Item::Command(kCmdSortCreate, u"CREATE"),
        Item::Command(kCmdSortWrite, u"WRITE"),
        Item::Separator(),
        Item::Command(kCmdSortRev, u"REV"),
    };
}

} // namespace

Menu MainMenu()
{
    return {{
        Item::Popup(u"FILE",
                    {
                        Item::Command(kCmdOpen, u"OPEN"),
                        Item::Separator(),
                        Item::Command(kCmdNext, u"NEXT"),
                        Item::Command(kCmdPrev, u"PREV"),
                        Item::Command(kCmdArcNext, u"ARC_NEXT"),
                        Item::Command(kCmdArcPrev, u"ARC_PREV"),
                        Item::Command(kCmdGifAnime, u"GIF_ANIME"),
                        Item::Command(kCmdSlideShow, u"SLIDE_SHOW"),
                        Item::Separator(),
                        Item::Command(kCmdWindow, u"WINDOW"),
                        Item::Command(kCmdTopMost, u"TOP_MOST"),
                        Item::Popup(u"SORT", SortItems()),
                        Item::Separator(),
                        Item::Command(kCmdCopy, u"COPY"),
                        Item::Command(kCmdMove, u"MOVE"),
                        Item::Command(kCmdDelete, u"DELETE"),
                        Item::Separator(),
                        Item::Command(kCmdCopyImage, u"COPY_IMAGE"),
                        Item::Command(kCmdSaveImage, u"SAVE_IMAGE"),
                        Item::Command(kCmdPrint, u"PRINT"),
                        Item::Separator(),
                        Item::Command(kCmdCgOnly, u"CGONLY"),
                        Item::Command(kCmdBg, u"BG"),
                        Item::Separator(),
                        Item::Command(kCmdExit, u"EXIT"),
                    }),
        Item::Popup(u"FIT",
                    {
                        Item::Command(kCmdFitOut, u"FIT_OUT"),
                        Item::Command(kCmdFitIn, u"FIT_IN"),
                        Item::Command(kCmdFitWidth, u"FIT_WIDTH"),
                        Item::Separator(),
                        Item::Command(kCmdLinear, u"LINEAR"),
                    }),
        Item::Popup(u"ZOOM",
                    {
                        Item::Command(kCmdZoomDown, u"ZOOM_DOWN"),
                        Item::Command(kCmdZoomReset, u"ZOOM_RESET"),
                        Item::Command(kCmdZoomUp, u"ZOOM_UP"),
                        Item::Separator(),
                        Item::Command(kCmdMaxZoom, u"MAX_ZOOM"),
                    }),
        Item::Popup(u"ROTATE",
                    {
                        Item::Command(kCmdRotateR, u"ROTATE_R"),
                        Item::Command(kCmdRotateL, u"ROTATE_L"),
                        Item::Separator(),
                        Item::Command(kCmdExif, u"EXIF"),
                    }),
        Item::Command(kCmdInfo, u"INFO", /*grayed=*/true),
    }};
}

Menu ContextMenu()
{
    return {{
        Item::Command(kCmdPrev, u"PREV"),
        Item::Command(kCmdArcNext, u"ARC_NEXT"),
        Item::Command(kCmdArcPrev, u"ARC_PREV"),
        Item::Command(kCmdGifAnime, u"GIF_ANIME"),
        Item::Command(kCmdSlideShow, u"SLIDE_SHOW"),
        Item::Separator(),
        Item::Command(kCmdZoomDown, u"ZOOM_DOWN"),
        Item::Command(kCmdZoomReset, u"ZOOM_REST"),
        Item::Command(kCmdZoomUp, u"ZOOM_UP"),
        Item::Separator(),
        Item::Command(kCmdRotateR, u"ROTATE_R"),
        Item::Command(kCmdRotateL, u"ROTATE_L"),
        Item::Command(kCmdExif, u"EXIF"),
        Item::Separator(),
        Item::Popup(u"FILE",
                    {
                        Item::Command(kCmdOpen, u"OPEN"),
                        Item::Separator(),
                        Item::Command(kCmdCopy, u"COPY"),
                        Item::Command(kCmdMove, u"MOVE"),
                        Item::Command(kCmdDelete, u"DELETE"),
                        Item::Separator(),
                        Item::Command(kCmdCopyImage, u"COPY_IMAGE"),
                        Item::Command(kCmdSaveImage, u"SAVE_IMAGE"),
                        Item::Command(kCmdPrint, u"PRINT"),
                    }),
        Item::Popup(u"VIEW",
                    {
                        Item::Command(kCmdWindow, u"WINDOW"),
                        Item::Command(kCmdTopMost, u"TOP_MOST"),
                        Item::Separator(),
                        Item::Command(kCmdFitOut, u"FIT_OUT"),
                        Item::Command(kCmdFitIn, u"FIT_IN"),
                        Item::Command(kCmdFitWidth, u"FIT_WIDTH"),
                        Item::Separator(),
                        Item::Command(kCmdLinear, u"LINEAR"),
                        Item::Separator(),
                        Item::Command(kCmdMaxZoom, u"MAX_ZOOM"),
                    }),
        Item::Popup(u"SORT", SortItems()),
        Item::Command(kCmdCgOnly, u"CGONLY"),
        Item::Command(kCmdBg, u"BG"),
        Item::Separator(),
        Item::Command(kCmdExit, u"EXIT"),
    }};
}

} // namespace lumo
