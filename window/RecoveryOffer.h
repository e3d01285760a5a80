#pragma once

#include "Recovery.h"

#include <QSet>
#include <QString>

#include <functional>

namespace tavra {
class HostDocument;
}

namespace tavra::window {

namespace recovery = session::recovery;

// Offers back what windows that ended without saving left (a crash, a killed process): for each
// copy, Restore, Discard or Later. A copy is asked about once per offer's lifetime (one window's).
class RecoveryOffer {
public:
    // The copies left, or with `onlyFor` those of that document only, each not asked about yet:
    // the ones the technician restores go to `restore`, the ones discarded are deleted.
    void Offer(const QString& onlyFor, const std::function<void(const recovery::Copy&)>& restore);

    // What the offer says of `copy`, read as `probe`: its document, when it was written, its tests.
    [[nodiscard]] static QString Describe(const recovery::Copy& copy, const HostDocument& probe);
    // A restored copy of a test performed again holds the earlier result and the interrupted run
    // beside it: the technician keeps both or the earlier one only. True when the run was left out.
    static bool SettleInterruptedRun(HostDocument& document, const recovery::Copy& copy);

    // Says that a copy cannot be read (`error`) and where it was set aside.
    static void SayUnreadable(const QString& file, const QString& error, const QString& aside);

private:
    enum class Answer { Restore, Discard, Later };
    // What is done with the copy described by `text`.
    static Answer Ask(const QString& text);

    QSet<QString> offered_;
};

}  // namespace tavra::window
