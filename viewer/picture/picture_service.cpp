#include "viewer/picture/picture_service.h"

#include "platform/platform.h"

namespace lumo {

void PictureService::LoadPlugins(const std::string& programFolder, const std::string& iniPath)
{
    lumo::LoadPlugins(plugins_, programFolder, iniPath);
}

void PictureService::UnloadPlugins()
{
    lumo::UnloadPlugins(plugins_);
}

void PictureService::CreateTempFolder(const std::string& at)
{
    temp_ = at.empty() ? TempFolder::Create() : TempFolder::CreateAt(at);
}

void PictureService::RemoveTempFolder()
{
    if (temp_) {
        temp_->RemoveIfEmpty();
    }
    temp_.reset();
}

void PictureService::Preload(const std::u16string& path, const ViewerSettings& settings)
{
    // Frames, icons and archive members take routes of their own.
    const std::string extension = LowerExtension(WideToAnsi(PathExtension(path)));
    for (const char* own : {".gif", ".apng", ".webp", ".ico", ".icon", ".zip"}) {
        if (extension == own) {
            return;
        }
    }
    if (PassesWicGate(extension, settings.WICExt)) {
        preloader_.Request(NativePath(path));
    }
}

bool PictureService::Decode(ViewerSettings& settings, int direction, PictureRecord& record)
{
    picture_ = lumo::LoadPicture(imaging(), record, path_, settings, state_, direction);
    return picture_.has_value();
}

bool PictureService::LoadPicture(const std::u16string& path, ViewerSettings& settings, int direction,
                                 PictureRecord& record)
{
    path_ = path;
    display_.reset();
    return Decode(settings, direction, record);
}

void PictureService::ReleasePicture()
{
    picture_.reset();
    display_.reset();
    state_.FileBytes.reset();
}

void PictureService::RebuildDisplay(const ViewerSettings& settings)
{
    display_.reset();
    display_ = BuildDisplayBitmap(picture(), settings);
}

void PictureService::ResetSubItems()
{
    state_.SubIndex = 0;
    state_.MemberName.clear();
}

void PictureService::StepSubItem(int direction, ViewerSettings& settings, PictureRecord& record)
{
    if (path_.empty()) {
        return;
    }
    // Members and frames keep the file's bytes; only the picture goes.
    state_.SubIndex += direction;
    picture_.reset();
    display_.reset();
    Decode(settings, direction, record);
}

void PictureService::ApplyExif(const std::u16string& path, ViewerSettings& settings)
{
    ApplyExifOrientation(codecs_, NativePath(path), settings, state_.FileBytes);
}

void PictureService::PrepareAnimation(const ViewerSettings&) {}

} // namespace lumo
