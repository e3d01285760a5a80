/*
 * Asks for a pump's manufacturer and model and works out which template, if there is one, the new
 * document starts from. Suggestions reach the two combo boxes through Know, first from the
 * templates and later from an archive search on its own thread, which posts its result back to the
 * GUI thread. Know merges them into known_, refills both boxes and refreshes the hint. A change of
 * manufacturer refills the models and then the hint; a change of model refreshes only the hint.
 * The hint and template_ are set together, so TemplatePath agrees with what the hint says.
 */
#include "NewDocumentDialog.h"

#include "Archive.h"
#include "Templates.h"
#include "WindowText.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QThread>
#include <QVBoxLayout>

#include <atomic>
#include <optional>

namespace tavra::window {

namespace {

// Searches of the archive still under way (each on a thread of its own).
std::atomic<int> g_searching{0};

// The box must be editable before its completer is touched: a combo box that is not editable has
// none. NoInsert keeps Enter from adding the typed text to the suggestions.
QComboBox* Field(QWidget* parent) {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    box->completer()->setCompletionMode(QCompleter::PopupCompletion);
    box->setMinimumWidth(260);
    return box;
}

}  // namespace

NewDocumentDialog::NewDocumentDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Tr("W2622::New document"));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(Tr("W2623::Which pump is to be tested? A model with a template starts with its tests."), this);
    intro->setWordWrap(true);
    layout->addWidget(intro);
    auto* form = new QFormLayout;
    manufacturer_ = Field(this);
    model_ = Field(this);
    auto* manufacturerLabel = new QLabel(Tr("W2624::Pump &manufacturer:"), this);
    auto* modelLabel = new QLabel(Tr("W2625::Pump m&odel:"), this);
    manufacturerLabel->setBuddy(manufacturer_);
    modelLabel->setBuddy(model_);
    manufacturer_->setAccessibleName(Plain(manufacturerLabel->text()));
    model_->setAccessibleName(Plain(modelLabel->text()));
    form->addRow(manufacturerLabel, manufacturer_);
    form->addRow(modelLabel, model_);
    layout->addLayout(form);
    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("Hint"));
    hint_->setWordWrap(true);
    hint_->setAccessibleName(Tr("W2626::What the document starts with"));
    layout->addWidget(hint_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(Tr("W2627::&Start"));
    buttons->button(QDialogButtonBox::Cancel)->setText(Tr("W2404::Cancel"));
    for (QAbstractButton* b : buttons->buttons())
        b->setAccessibleName(Plain(b->text()));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The models the department has a template for at once; those its archive has tested as they
    // come: a server that does not answer never holds up the dialog.
    templates_ = templates::All();
    QList<QPair<QString, QString>> fromTemplates;
    for (const templates::Entry& e : templates_)
        fromTemplates.append({e.manufacturer, e.model});
    // Templates go in before the archive's models, so where the two differ only in upper and lower
    // case, the template's spelling is the one offered.
    Know(fromTemplates);
    QPointer<NewDocumentDialog> self(this);
    QString error;
    std::optional<archive::Location> location = archive::Location::Configured(&error);
    if (location && location->kind == archive::Location::Kind::Off) location.reset();
    // Counted here and not in the thread, so that Searching has no gap between the start and the
    // thread's first statement.
    ++g_searching;
    QThread* search = QThread::create([self, location] {
        QList<QPair<QString, QString>> tested;
        QString error;
        if (location) {
            archive::Archive archive(*location);
            if (archive.Open(&error)) {
                for (const archive::HistoryEntry& e : archive.Search(QString(), 200, &error))
                    tested.append({e.manufacturer, e.model});
            }
        }
        // Back on the window's thread, where the dialog may have closed meanwhile.
        QMetaObject::invokeMethod(qApp, [self, tested] {
            // Tested on the thread the dialog lives on, so it cannot be destroyed between the test
            // and the call.
            if (self) self->Know(tested);
        });
        // Lowered last, after the archive is closed and the result is posted.
        --g_searching;
    });
    // The thread has no parent and is deleted once it has finished; closing the dialog neither
    // stops it nor waits for it.
    connect(search, &QThread::finished, search, &QObject::deleteLater);
    search->start();
    connect(manufacturer_, &QComboBox::currentTextChanged, this, [this] {
        FillModels();
        Explain();
    });
    connect(model_, &QComboBox::currentTextChanged, this, &NewDocumentDialog::Explain);
    // Needed when there are no templates: Know then returned early and the hint is still blank.
    FillModels();
    Explain();
    manufacturer_->setFocus();
}

bool NewDocumentDialog::Searching() {
    return g_searching.load() > 0;
}

void NewDocumentDialog::Know(const QList<QPair<QString, QString>>& models) {
    bool added = false;
    for (const auto& [manufacturer, model] : models) {
        // Case and outer spaces do not make a new model: "Abc " with "X1" and "abc" with "x1" both
        // give abc, newline, x1, and only the first is kept. The newline holds the two parts
        // apart, so "ab" with "c" differs from "a" with "bc".
        const QString key = manufacturer.trimmed().toCaseFolded() + QLatin1Char('\n') + model.trimmed().toCaseFolded();
        if (manufacturer.trimmed().isEmpty() || seen_.contains(key)) continue;
        seen_.insert(key);
        known_.append({manufacturer.trimmed(), model.trimmed()});
        added = true;
    }
    if (!added) return;
    // New suggestions never disturb what is being typed.
    QStringList manufacturers;
    for (const auto& [m, model] : known_)
        if (!manufacturers.contains(m, Qt::CaseInsensitive)) manufacturers << m;
    manufacturers.sort(Qt::CaseInsensitive);
    const QString typed = manufacturer_->currentText();
    const int cursor = manufacturer_->lineEdit()->cursorPosition();
    {
        // Clearing and refilling changes the text several times; unblocked, each change would run
        // FillModels and Explain on a half-filled box. Both run once below instead.
        const QSignalBlocker quiet(manufacturer_);
        manufacturer_->clear();
        manufacturer_->addItems(manufacturers);
        // Adding items to an empty combo box selects the first one; -1 takes that back before the
        // typed text is restored.
        manufacturer_->setCurrentIndex(-1);
        manufacturer_->setEditText(typed);
        manufacturer_->lineEdit()->setCursorPosition(cursor);
    }
    FillModels();
    Explain();
}

QString NewDocumentDialog::Manufacturer() const {
    return manufacturer_->currentText().trimmed();
}

QString NewDocumentDialog::Model() const {
    return model_->currentText().trimmed();
}

QString NewDocumentDialog::Hint() const {
    return hint_->text();
}

// Offers the models of the manufacturer now typed, compared without case: with (Abc, X2), (abc,
// x1) and (Def, Y) known, typing ABC lists x1, X2. An unknown or half-typed manufacturer leaves
// the list empty, but the model text stays. The model box is silent meanwhile, so callers run
// Explain afterwards.
void NewDocumentDialog::FillModels() {
    const QString typed = model_->currentText();
    QStringList models;
    for (const auto& [m, model] : known_)
        if (m.compare(Manufacturer(), Qt::CaseInsensitive) == 0 && !models.contains(model, Qt::CaseInsensitive))
            models << model;
    models.sort(Qt::CaseInsensitive);
    const QSignalBlocker quiet(model_);
    model_->clear();
    model_->addItems(models);
    model_->setCurrentIndex(-1);
    model_->setEditText(typed);
}

void NewDocumentDialog::Explain() {
    ExplainText();
    // A wrapped label does not make its window taller when its text grows longer: room for all of
    // its lines at the width it has.
    const int width = hint_->width() > 0 ? hint_->width() : hint_->sizeHint().width();
    hint_->setMinimumHeight(hint_->heightForWidth(width));
}

void NewDocumentDialog::ExplainText() {
    // Cleared first, so that no path from an earlier pump survives in the branches without a
    // template.
    template_.clear();
    if (Manufacturer().isEmpty() || Model().isEmpty()) {
        hint_->setText(Tr("W2628::Without manufacturer and model the document starts empty."));
        return;
    }
    if (const auto found = templates::Find(templates_, Manufacturer(), Model())) {
        template_ = found->path;
        hint_->setText(Tr("W2629::Starts from the template for %%1 %%2: %%3 tests.",
                          {found->manufacturer, found->model, QString::number(found->tests)}));
    } else {
        hint_->setText(Tr("W2630::No template for this model yet: the document starts empty. File, Save as "
                          "template keeps its tests for the next time."));
    }
}

}  // namespace tavra::window
