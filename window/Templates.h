#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tavra {
class HostDocument;
}

namespace tavra::window::templates {

// The sequence a department tests one pump model with: a document of that model's tests, their
// configurations and standards, without results or a pump's identity. One file per model in the
// template folder: the department's own (TemplateFolder in host.ini) or TAVRA_HOME/templates.
QString Folder();

struct Entry {
    QString manufacturer, model, path;
    int tests = 0;
};
// Every template in the folder, by manufacturer and model; files that cannot be read are passed
// over.
QList<Entry> All();
// The template of this pump model (manufacturer and model compared without case or outer blanks),
// among those given or in the folder.
std::optional<Entry> Find(const QList<Entry>& among, const QString& manufacturer, const QString& model);
std::optional<Entry> Find(const QString& manufacturer, const QString& model);
// Where the template of this model is kept: its file when there is one, else a new file named
// after it that no other file has.
QString PathFor(const QString& manufacturer, const QString& model);
// Writes `document`'s sequence as the template of its pump model; false with the reason.
bool Store(const HostDocument& document, QString* path, QString* error);

}  // namespace tavra::window::templates
