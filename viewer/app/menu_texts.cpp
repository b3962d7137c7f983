/*
 * Fills in the display texts of the menu bar and the context menu in the language the settings
 * choose. Commands are found by their id, wherever they sit in either tree, while popups have no
 * id and are found by position, so the position constants must match the menus' layout. The key
 * hints and the switches that decide on the info item come from the ini file. Each text is written
 * whole, so a repeated call replaces the earlier labels.
 */
#include "viewer/app/menu_texts.h"

#include <cstdio>

#include "viewer/core/command_ids.h"
#include "viewer/core/key_bindings.h"
#include "viewer/core/settings.h"

namespace lumo {

namespace {

// The views point at string literals, which live as long as the program, so the tables own
// nothing.
struct Label {
    int command;
    std::u16string_view english;
    std::u16string_view japanese;
};

// Labels followed by the key hint; the tab puts the hint in the shortcut column.
constexpr Label kHintedLabels[] = {
    {cmd::Open, u"Open(&O)...\t", u"開く(&O)...\t"},
    {cmd::Next, u"Next(&G)\t", u"次へ(&G)\t"},
    {cmd::Prev, u"Prev(&B)\t", u"前へ(&B)\t"},
    {cmd::ArcNext, u"Next in Arc(&V)\t", u"書庫内次へ(&V)\t"},
    {cmd::ArcPrev, u"Prev in Arc(&N)\t", u"書庫内前へ(&N)\t"},
    {cmd::GifAnime, u"Animation(&Q)\t", u"アニメーション(&Q)\t"},
    {cmd::SlideShow, u"SlideShow(&T)\t", u"スライドショー(&T)\t"},
    {cmd::Exit, u"Quit(&X)\t", u"終了(&X)\t"},
    {cmd::Delete, u"Delete(&D)\t", u"削除(&D)\t"},
    {cmd::Move, u"Move(&E)...\t", u"移動(&E)...\t"},
    {cmd::Copy, u"Copy(&W)...\t", u"コピー(&W)...\t"},
    {cmd::Window, u"Full Screen(&A)\t", u"全画面(&A)\t"},
    {cmd::TopMost, u"Top Most(&T)\t", u"最前面(&T)\t"},
    {cmd::FitOut, u"Fit Out(&Q)\t", u"縮小(&Q)\t"},
    {cmd::FitIn, u"Fit In(&Z)\t", u"拡大(&Z)\t"},
    {cmd::FitWidth, u"Adjust Width(&W)\t", u"横幅を合わせる(&W)\t"},
    {cmd::Linear, u"Linear Interpolation (&S)\t", u"線形補間(&S)\t"},
    {cmd::ZoomReset, u"100%(&A)\t", u"100%(&A)\t"},
    {cmd::RotateL, u"Rotate Left(&E)\t", u"左回転(&E)\t"},
    {cmd::RotateR, u"Rotate Right(&T)\t", u"右回転(&T)\t"},
    {cmd::Exif, u"Exif Rotate (&X)\t", u"Exif自動回転(&X)\t"},
    {cmd::CopyImage, u"Copy Image(&C)\t", u"画像コピー(&C)\t"},
    {cmd::SaveImage, u"Save Image(&R)...\t", u"画像保存(&R)...\t"},
    {cmd::Print, u"Print(&P)...\t", u"印刷(&P)...\t"},
    {cmd::MaxZoom, u"Max Times(&D)\t", u"最大倍(&D)\t"},
};

// Labels without a key: these commands cannot be bound.
constexpr Label kPlainLabels[] = {
    {cmd::CgOnly, u"CG ONLY MODE", u"画像のみモード"},
    {cmd::Bg, u"SHOW BG BMP", u"背景画像を表示する"},
    {cmd::SortName, u"Filename(&1)", u"ファイル名(&1)"},
    {cmd::SortExt, u"Extension(&2)", u"拡張子(&2)"},
    {cmd::SortType, u"File Type(&3)", u"ファイルの種類(&3)"},
    {cmd::SortSize, u"File Size(&4)", u"サイズ(&4)"},
    {cmd::SortCreate, u"Created(&5)", u"作成日時(&5)"},
    {cmd::SortWrite, u"Modified(&6)", u"更新日時(&6)"},
    {cmd::SortRev, u"Descending(&D)", u"逆順(&D)"},
};

// The results are ignored on purpose: a command may be present in just one of the two menus, and
// the other is then left as it is.
void SetBoth(Menu& bar, Menu& context, int command, std::u16string_view text)
{
    SetCommandText(bar, command, text);
    SetCommandText(context, command, text);
}

// A position past the end, or one holding a command or separator, changes nothing.
void SetPopupTitle(std::vector<MenuItem>& items, size_t position, std::u16string_view text)
{
    if (MenuItem* popup = PopupAt(items, position))
        popup->text = text;
}

// "+25%(&Z)\t" and the hint: the step is the one in effect, so the label tells what a press does.
std::u16string ZoomLabel(const char* sign, int step, const char* access, const std::u16string& hint)
{
    char buffer[64];
    // With sign "-", step 10 and access "(&Q)\t" this gives "-10%(&Q)\t"; the doubled percent sign
    // prints one.
    std::snprintf(buffer, sizeof buffer, "%s%ld%%%s", sign, static_cast<long>(step), access);
    std::u16string label;
    // Widening byte by byte is enough because the buffer holds only ASCII. The hint is already
    // UTF-16 and is joined afterwards.
    for (const char* p = buffer; *p; ++p)
        label += static_cast<char16_t>(static_cast<unsigned char>(*p));
    return label + hint;
}

} // namespace

void ApplyMenuTexts(const std::string& iniPath, Menu& bar, Menu& context, const ViewerSettings& settings)
{
    const bool english = settings.English;
    for (const Label& label : kHintedLabels) {
        std::u16string text(english ? label.english : label.japanese);
        // The table text already ends in a tab, so the hint follows directly.
        text += KeyHint(iniPath, label.command);
        SetBoth(bar, context, label.command, text);
    }
    // The zoom labels are built here instead of in the table because they contain the current
    // step; they read the same in both languages.
    SetBoth(bar, context, cmd::ZoomUp,
            ZoomLabel("+", settings.ZoomStep, "(&Z)\t", KeyHint(iniPath, cmd::ZoomUp)));
    SetBoth(bar, context, cmd::ZoomDown,
            ZoomLabel("-", settings.ZoomStep, "(&Q)\t", KeyHint(iniPath, cmd::ZoomDown)));
    for (const Label& label : kPlainLabels)
        SetBoth(bar, context, label.command, english ? label.english : label.japanese);

    const std::u16string_view file = english ? u"&File" : u"ファイル(&F)";
    const std::u16string_view view = english ? u"View State(&W)" : u"表示状態(&W)";
    const std::u16string_view sort = english ? u"Sort(&S)" : u"ソート(&S)";
    SetPopupTitle(bar.items, kBarFilePopup, file);
    // In the bar the sort popup is nested inside the file popup, so that one is looked up first;
    // in the context menu it sits at the top level.
    if (MenuItem* filePopup = PopupAt(bar.items, kBarFilePopup))
        SetPopupTitle(filePopup->items, kBarSortPopupInFile, sort);
    SetPopupTitle(context.items, kContextFilePopup, file);
    SetPopupTitle(context.items, kContextViewPopup, view);
    SetPopupTitle(context.items, kContextSortPopup, sort);

    // The info item goes only when both switches are off; either one keeps it. The context menu is
    // not touched. This comes after the titles because removing an item shifts the positions of
    // those behind it in the same list. A later call does not bring a removed item back.
    if (!ReadSwitch(kSystemSection, u"ShowCGSizeInMenuBar", u"TRUE", iniPath) &&
        !ReadSwitch(kSystemSection, u"ShowCGColorInMenuBar", u"TRUE", iniPath))
        DeleteCommand(bar, cmd::Info);
}

} // namespace lumo
