/*
 * Undo and redo work by restoring snapshots, not by reversing single operations. Take turns the
 * live document into a State through Shot, Record files the states before and after an edit, and
 * Undo and Redo hand one of the two to Apply, which reuses live elements or has Rebuild read them
 * back from XML. All of them lean on current_, the snapshot of the live document that the next
 * Record and Apply compare against. So Reset has to run once a document is there, and an edit has
 * to be recorded before the next undo.
 */
#include "EditHistory.h"

#include "tavra/HostError.h"
#include "tavra/HostLog.h"
#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"
#include "tavra/XmlDocument.h"

namespace tavra::session {

namespace {

// A search of the raw bytes, without parsing. A test whose snapshot failed has empty XML and
// counts as one without a result.
bool HoldsResult(const EditHistory::Test& t) {
    return t.xml.contains("<ResultItem");
}

EditHistory::Test Shot(const std::shared_ptr<ITestElement>& element, const QHash<QString, QString>& chosen) {
    EditHistory::Test t;
    t.object = element.get();
    t.id = element->ID();
    t.plugInID = element->PlugInID();
    t.testID = element->TestID();
    t.chosen = chosen.value(t.id);
    // An element that fails to save, or saves nothing, still gets its place in the state, with
    // empty XML. Apply can then keep its live object, but Rebuild refuses it.
    IgnoreErrors([&] {
        XmlDocument doc;
        const XmlElement e = element->Save(doc, QVariant());
        if (e.isNull()) return;
        doc.SetDocumentElement(e);
        t.xml = doc.ToXml();
    });
    return t;
}

// The test as it was written, read back into an element of its own.
std::shared_ptr<ITestElement> Rebuild(HostDocument& document, const EditHistory::Test& t) {
    const auto plugIn = document.PlugIn(t.plugInID);
    if (!plugIn) return nullptr;
    std::shared_ptr<ITestElement> element;
    try {
        if (t.xml.isEmpty()) return nullptr;  // the test wrote nothing to read back
        XmlDocument doc;
        doc.LoadXml(t.xml);
        const XmlElement root = doc.DocumentElement();
        if (root.isNull() || root.Name() != QLatin1String("TestElement")) return nullptr;
        element = plugIn->CreateTest(t.testID);
        if (!element) return nullptr;
        const auto log = std::make_shared<HostLog>();
        element->Load(root, log);
        // Results go in after the element's own configuration, each through the same Load;
        // references are resolved only when all parts are in.
        for (const XmlElement& part : root.ChildElements())
            if (part.Name() == QLatin1String("ResultItem")) element->Load(part, log);
        element->UpdateReferences();
        // Read back as it was, or not at all: a blank test in its place would be a test lost.
        if (element->ID() != t.id) {
            IgnoreErrors([&] { element->Terminate(); });
            return nullptr;
        }
    } catch (const std::exception& e) {
        ReportError(e, QStringLiteral("EditHistory"));
        if (element) IgnoreErrors([&] { element->Terminate(); });
        return nullptr;
    }
    return element;
}

// The first test of `target` that `other` does not hold as it is there: what to show after going
// to `target`.
QString FirstChanged(const EditHistory::State& target, const EditHistory::State& other) {
    // Tests compare by id, XML and chosen standard, not by object. With A, B in the target and A,
    // B' in the other, this gives B's id; when only the header or the order differs, it gives an
    // empty string.
    for (const EditHistory::Test& t : target.tests)
        if (!other.tests.contains(t)) return t.id;
    return {};
}

}  // namespace

// The list of tests compares in order, so moving a test makes a different state even when no test
// changed.
bool EditHistory::State::operator==(const State& o) const {
    return title == o.title && technician == o.technician && created == o.created &&
           device.manufacturer == o.device.manufacturer && device.model == o.device.model &&
           device.serialNo == o.device.serialNo && device.assetNo == o.device.assetNo && tests == o.tests;
}

EditHistory::EditHistory(std::function<HostDocument*()> document,
                         std::function<QHash<QString, QString>()> chosen,
                         std::function<void(const QHash<QString, QString>&)> choose, QObject* parent)
    : QObject(parent),
      document_(std::move(document)),
      chosen_(std::move(chosen)),
      choose_(std::move(choose)) {}

EditHistory::State EditHistory::Take(const ITestElement* touched) const {
    State s;
    HostDocument* doc = document_();
    if (!doc) return s;
    s.title = doc->title;
    s.technician = doc->technician;
    s.created = doc->created;
    s.device = doc->device;
    const QHash<QString, QString> chosen = chosen_();
    for (const auto& element : doc->Elements()) {
        if (!element) continue;
        const auto held = std::find_if(current_.tests.begin(), current_.tests.end(),
                                       [&](const Test& t) { return t.object == element.get(); });
        // The address alone does not prove it is the same test, as a new element may lie where a
        // destroyed one was; the id has to match too. The stored pointer is only compared, never
        // followed.
        if (element.get() != touched && held != current_.tests.end() && held->id == element->ID()) {
            Test t = *held;
            // The choice of standard lives outside the element's XML, so it is read afresh even
            // for a test taken over unchanged.
            t.chosen = chosen.value(t.id);
            s.tests << t;
        } else {
            s.tests << Shot(element, chosen);
        }
    }
    return s;
}

void EditHistory::Reset(bool clean) {
    // Emptied first, so that Take finds nothing to reuse and writes each test anew.
    current_ = {};
    current_ = Take(nullptr);
    entries_.clear();
    index_ = 0;
    clean_ = clean ? 0 : -1;
    emit Changed();
}

void EditHistory::Record(const QString& text, const std::shared_ptr<ITestElement>& touched,
                         const void* mergeKey) {
    State after = Take(touched.get());
    if (after == current_) return;
    const QString id = touched ? touched->ID() : QString();
    entries_.erase(entries_.begin() + index_, entries_.end());
    // The saved state lay among the undone edits just erased and cannot be reached again. Saved at
    // 3 and undone to 1, a new edit erases entries 1 and 2, and clean_ becomes -1.
    if (clean_ > index_) clean_ = -1;
    // No merging right after a save: extending the last entry would change the document while
    // index_ still equalled clean_, and it would pass as saved. A merge keeps the entry's
    // `before`, so one undo takes back the whole run of typing.
    if (index_ > 0 && mergeKey && clean_ != index_) {
        Entry& last = entries_[index_ - 1];
        if (last.mergeKey == mergeKey && last.text == text && last.touchedID == id) {
            last.after = after;
            current_ = after;
            emit Changed();
            return;
        }
    }
    entries_.append({text, current_, after, id, mergeKey, touched.get()});
    index_ = entries_.size();
    current_ = after;
    emit Changed();
}

void EditHistory::Performed(const std::shared_ptr<ITestElement>& element) {
    if (!element) return;
    const Test now = Shot(element, chosen_());
    const auto replace = [&](State& s) {
        for (Test& t : s.tests)
            if (t.id == now.id) {
                // Each state keeps its own choice of standard; only what was measured and written
                // is replaced.
                const QString chosen = t.chosen;
                t = now;
                t.chosen = chosen;
            }
    };
    replace(current_);
    for (Entry& e : entries_) {
        replace(e.before);
        replace(e.after);
        // Typing after the test starts a new entry instead of extending one from before it.
        e.mergeKey = nullptr;
    }
    // Edits the result has made moot (the configuration it was measured with) are gone.
    for (qsizetype i = entries_.size() - 1; i >= 0; --i) {
        // Going backwards, a removal does not shift entries still to be visited. With index_ 3 and
        // clean_ 1, removing entry 1 gives index_ 2 and leaves clean_ at 1; a clean_ of -1 stays
        // as it is.
        if (!(entries_[i].before == entries_[i].after)) continue;
        entries_.removeAt(i);
        if (index_ > i) --index_;
        if (clean_ > i) --clean_;
    }
    emit Changed();
}

QString EditHistory::UndoText() const {
    return CanUndo() ? entries_[index_ - 1].text : QString();
}

QString EditHistory::RedoText() const {
    return CanRedo() ? entries_[index_].text : QString();
}

QStringList EditHistory::ResultsLost(const State& target) const {
    QStringList names;
    HostDocument* doc = document_();
    if (!doc) return names;
    for (const auto& element : doc->Elements()) {
        if (!element || !element->Result()) continue;
        const auto kept = std::find_if(target.tests.begin(), target.tests.end(),
                                       [&](const Test& t) { return t.id == element->ID(); });
        // A result is lost when the target lacks the test or holds it without a result. Tests are
        // matched by id, since a rebuilt one is another object.
        if (kept == target.tests.end() || !HoldsResult(*kept)) names << element->Info()->Name();
    }
    return names;
}

QStringList EditHistory::ResultsLostByUndo() const {
    return CanUndo() ? ResultsLost(entries_[index_ - 1].before) : QStringList();
}

QStringList EditHistory::ResultsLostByRedo() const {
    return CanRedo() ? ResultsLost(entries_[index_].after) : QStringList();
}

std::optional<QString> EditHistory::Undo() {
    if (!CanUndo()) return std::nullopt;
    const Entry& e = entries_[index_ - 1];
    const QString shown = e.touchedID.isEmpty() ? FirstChanged(e.before, e.after) : e.touchedID;
    // The index moves only once the document has; after a failure the same undo can be tried
    // again.
    if (!Apply(e.before)) return std::nullopt;
    --index_;
    emit Changed();
    return shown;
}

std::optional<QString> EditHistory::Redo() {
    if (!CanRedo()) return std::nullopt;
    const Entry& e = entries_[index_];
    const QString shown = e.touchedID.isEmpty() ? FirstChanged(e.after, e.before) : e.touchedID;
    if (!Apply(e.after)) return std::nullopt;
    ++index_;
    emit Changed();
    return shown;
}

void EditHistory::MarkClean() {
    clean_ = index_;
    emit Changed();
}

// Works in two phases: first an element is found or rebuilt for each test of the target, then the
// document is changed. A failure can only come in the first, while the document is still
// untouched.
bool EditHistory::Apply(const State& target) {
    HostDocument* doc = document_();
    if (!doc) return false;

    // A test unchanged keeps its object; the others are read back as they were. One that cannot
    // be read back leaves the document as it is: no test is ever dropped by an undo.
    const QList<std::shared_ptr<ITestElement>> before = doc->Elements();
    QList<std::shared_ptr<ITestElement>> after;
    State applied = target;
    for (Test& t : applied.tests) {
        std::shared_ptr<ITestElement> element;
        for (const auto& e : before) {
            const auto held = std::find_if(current_.tests.begin(), current_.tests.end(),
                                           [&](const Test& c) { return c.object == e.get(); });
            // The chosen standard is left out of this comparison: a test that differs only in it
            // keeps its object, and choose_ sets the choice below.
            if (held != current_.tests.end() && held->id == t.id && held->xml == t.xml) {
                element = e;
                break;
            }
        }
        if (!element) element = Rebuild(*doc, t);
        if (!element) {
            // Only elements rebuilt here are terminated; the reused ones still belong to the
            // document.
            for (const auto& made : after)
                if (!before.contains(made)) IgnoreErrors([&] { made->Terminate(); });
            return false;
        }
        t.object = element.get();
        after << element;
    }
    doc->title = target.title;
    doc->technician = target.technician;
    doc->created = target.created;
    doc->device = target.device;
    // Kept elements are taken out as well, so that inserting from 0 upwards gives the target's
    // order.
    for (const auto& e : before)
        doc->RemoveElement(e);
    for (int i = 0; i < after.size(); ++i)
        doc->InsertElement(i, after[i]);
    for (const auto& e : before) {
        // From A, B to A, B' the object of A lives on and B is terminated, after it has left the
        // document.
        if (!after.contains(e)) IgnoreErrors([&] { e->Terminate(); });
    }
    QHash<QString, QString> chosen;
    // A test left out of the map is judged by its own standard.
    for (const Test& t : applied.tests)
        if (!t.chosen.isEmpty()) chosen.insert(t.id, t.chosen);
    choose_(chosen);
    // The objects may differ from those the entry was taken from: the state held is the one applied.
    current_ = applied;
    return true;
}

}  // namespace tavra::session
