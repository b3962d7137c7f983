#include "viewer/qt/type_names.h"

#include <QtCore/QMimeDatabase>
#include <QtCore/QString>

#include "platform/platform.h"
#include "viewer/qt/qt_text.h"

namespace lumo {

namespace {

std::u16string Comment(const QString& name)
{
    static const QMimeDatabase database;
    const QString comment = database.mimeTypeForFile(name, QMimeDatabase::MatchExtension).comment();
    return FromQt(comment);
}

} // namespace

std::u16string MimeTypeNames::TypeName(std::u16string_view fileName)
{
    // A file's type follows its extension alone, so every "*.txt" sorts together even where the
    // database knows special names such as "CMakeLists.txt". A name without an extension is asked
    // for as a whole ("Makefile", "README").
    const std::u16string_view extension = PathExtension(fileName);
    if (extension.empty())
        return Comment(ToQt(fileName));
    const std::u16string key(extension);
    const auto found = byExtension_.find(key);
    if (found != byExtension_.end())
        return found->second;
    std::u16string name = Comment(ToQt(u"file" + key));
    byExtension_.emplace(key, name);
    return name;
}

} // namespace lumo
