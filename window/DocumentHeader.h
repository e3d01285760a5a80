#pragma once

#include <QWidget>

#include <utility>

class QLineEdit;
class QTableWidget;
class QPushButton;

namespace tavra {
class HostDocument;
}

namespace tavra::window {

// The top pane: who tests which pump, and the analysers the document's tests were run on.
class DocumentHeader : public QWidget {
    Q_OBJECT
public:
    explicit DocumentHeader(QWidget* parent = nullptr);

    // Shows `document` (not kept); edits go into it and raise Edited.
    void Show(HostDocument* document);
    // Re-reads the analysers (after a test).
    void RefreshAnalysers();

    [[nodiscard]] QLineEdit* Field(const QString& accessibleName) const;
    // Puts texts asked for elsewhere into these fields, as though typed there: one edit.
    void Enter(const QList<std::pair<QLineEdit*, QString>>& texts);
    [[nodiscard]] QTableWidget* Analysers() const { return analysers_; }

signals:
    // `field`: the one typed into, so that typing in it is one edit; null when several changed.
    void Edited(QObject* field);
    // The "History" button beside the serial number: the pump's history, searched by that number.
    void HistoryRequested(const QString& serialOrAsset);

private:
    QLineEdit* AddField(const char* caption, int row, int column, QString* (*field)(HostDocument*));

    HostDocument* document_ = nullptr;
    QList<QLineEdit*> fields_;
    QList<QString* (*)(HostDocument*)> targets_;
    QLineEdit* created_ = nullptr;
    QTableWidget* analysers_ = nullptr;
    bool showing_ = false;
};

}  // namespace tavra::window
