#include "viewer/qt/type_names.h"

#include <QtCore/QMimeDatabase>
#include <QtCore/QString>

#include "platform/platform.h"

namespace lumo {

namespace {

std::u16string Comment(const QString& name)
{
    static const QMimeDatabase database;
    const QString comment = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment();
    return {reinterpret_cast<const char16_t*>(comment.utf16()), static_cast<size_t>(comment.size())};
}

QString ToQString(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

std::u16string MimeTypeNames::TypeName(std::u16string_view fileName)
{
    // A file's type follows its extension alone, so every "*.txt" sorts together even where the
    // database knows special names such as "CMakeLists.txt". A name without an extension is asked
    // for as a whole ("Makefile", "README").
    const std::u16string_view extension = PathExtension(fileName);
    if (extension.empty())
        return Comment(ToQString(fileName));
    const std::u16string key(extension);
    const auto found = byExtension_.find(key);
    if (found != byExtension_.end())
        return found->second;
    std::u16string name = Comment(ToQString(u"file" + key));
    byExtension_.emplace(key, name);
    return name;
}

} // namespace lumo
