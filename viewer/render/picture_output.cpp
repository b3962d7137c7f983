#include "viewer/render/picture_output.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>

#include "platform/platform.h"
#include "viewer/render/bmp_writer.h"

namespace lumo {

namespace {

// Whether two paths name one file: equal without regard to case (saving the picture over a name
// that differs from the shown file's only in case is refused, even where the file system tells the
// two apart), or the same file reached through another spelling or a link.
bool SameFile(std::u16string_view a, std::u16string_view b)
{
    if (EqualsNoCase(a, b))
        return true;
    struct stat sa, sb;
    return ::stat(NativePath(a).c_str(), &sa) == 0 && ::stat(NativePath(b).c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

void CopyImage(ViewWindowPort& port, const Bitmap* picture, int hasAlpha, const ViewerSettings& settings)
{
    if (!picture || picture->empty())
        return;
    if (std::optional<Bitmap> turned = BuildTurnedBitmap(*picture, settings))
        port.SetClipboardBitmap(std::move(*turned), hasAlpha);
}

std::u16string ProposeSaveName(std::u16string_view moveCopyFolder, std::u16string_view currentPath)
{
    return PathCombine(moveCopyFolder, PathRenameExtension(PathStripPath(currentPath), u".bmp"));
}

SaveOutcome SaveImage(ViewWindowPort& port, const Bitmap* picture, int hasAlpha,
                      const ViewerSettings& settings, const SaveContext& context, const SaveImageHooks& hooks)
{
    const std::u16string_view currentPath = context.currentPath;
    std::u16string& moveCopyFolder = context.moveCopyFolder;
    FileList& list = context.list;
    bool& keySendActive = context.keySendActive;
    if (!picture || picture->empty())
        return SaveOutcome::NoPicture;
    const bool english = settings.English;
    SaveDialogRequest request;
    request.title = english ? u"Lumo - Save Filename" : u"Lumo - 保存ファイル名を選択";
    request.filterName = english ? u"Bitmap File(*.bmp)" : u"ビットマップファイル(*.bmp)";
    request.filterPattern = u"*.bmp";
    request.defaultExtension = u"bmp";
    request.initialFolder = moveCopyFolder;
    request.proposedPath = ProposeSaveName(moveCopyFolder, currentPath);
    const std::optional<std::u16string> chosen = port.AskSavePath(request);
    if (!chosen || chosen->empty())
        return SaveOutcome::Cancelled;
    if (SameFile(*chosen, currentPath)) {
        port.ShowMessage(english ? u"Select same file as current." : u"現在と同じファイルが指定されました。",
                         u"Lumo64", MessageIcon::Error);
        return SaveOutcome::SameFile;
    }
    std::optional<Bitmap> turned = BuildTurnedBitmap(*picture, settings);
    if (turned && hasAlpha != 1) {
        // An opaque picture may carry alpha 0 throughout (24-bit sources do).
        uint8_t* p = turned->data();
        for (size_t i = 3; i < turned->sizeBytes(); i += 4)
            p[i] = 255;
    }
    // Failures are not reported to the user, but a file that was not written is not listed.
    if (!turned || !WriteBmpFile(*turned, *chosen))
        return SaveOutcome::WriteFailed;
    turned.reset();

    const std::u16string_view savedFolder = PathFolder(*chosen);
    if (settings.MemorizeFolder)
        moveCopyFolder = savedFolder;
    if (savedFolder == PathFolder(currentPath)) {
        if (settings.RereadFileList) {
            // Replacing a file that is already listed must not list it twice.
            list.Insert(*chosen);
            if (hooks.sortFileList)
                hooks.sortFileList(list.paths);
            if (hooks.findFileIndex)
                list.index = hooks.findFileIndex(list.paths, currentPath);
        } else if (keySendActive) {
            if (hooks.activationCheck)
                hooks.activationCheck();
            keySendActive = false;
            if (!settings.AssociatedIcon && hooks.showCrossedIcons)
                hooks.showCrossedIcons();
        }
    }
    return SaveOutcome::Saved;
}

Rect ComputePrintPlacement(int imageWidth, int imageHeight, int dotsPerInchX, int dotsPerInchY,
                           int printableWidth, int printableHeight, const ViewerSettings& settings)
{
    const double margin = settings.PrintMargin / 2.54; // inches
    const int usableWidth = printableWidth - Truncate(2 * margin * dotsPerInchX);
    const int usableHeight = printableHeight - Truncate(2 * margin * dotsPerInchY);
    ViewerSettings page = settings;
    page.FitOut = true;
    page.FitIn = true;
    page.ZoomPercent = 1000;
    const Size size = ComputeDisplaySize(imageWidth, imageHeight, usableWidth, usableHeight, page);
    return {Truncate(dotsPerInchX * margin) + (usableWidth - size.width) / 2, Truncate(dotsPerInchY * margin),
            size.width, size.height};
}

void Print(ViewWindowPort& port, const Bitmap* picture, int hasAlpha, std::u16string_view currentPath,
           ViewerSettings settings)
{
    if (!picture || picture->empty())
        return;
    std::unique_ptr<PrintJob> job = port.BeginPrint(PathStripPath(currentPath));
    if (!job)
        return;
    if (std::optional<Bitmap> turned = BuildTurnedBitmap(*picture, settings)) {
        const Rect at =
            ComputePrintPlacement(turned->width(), turned->height(), job->dotsPerInchX(), job->dotsPerInchY(),
                                  job->printableWidth(), job->printableHeight(), settings);
        // A margin wider than the page leaves nothing to print on.
        if (at.width > 0 && at.height > 0)
            job->DrawBitmap(*turned, hasAlpha, at.x, at.y, at.width, at.height);
    }
    job->Finish();
}

} // namespace lumo
