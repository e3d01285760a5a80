#pragma once

#include <QWidget>

#include <memory>

class QCheckBox;

namespace tavra {

class TestGuideSettings;

// Which buttons the test guide offers when a test has finished: one check box per button. Edits
// go straight into the settings object; `Change` follows each one (never while filling).
class XTestGuideSettings : public QWidget {
    Q_OBJECT
public:
    explicit XTestGuideSettings(QWidget* parent = nullptr);

    void Initialize(const std::shared_ptr<TestGuideSettings>& settings);
    [[nodiscard]] bool Locked() const { return locked_; }
    void SetLocked(bool locked);
    [[nodiscard]] QCheckBox* Box(int button) const;

signals:
    void Change();

private:
    void Toggled(int button, bool on);

    std::shared_ptr<TestGuideSettings> settings_;
    struct Entry {
        int button;
        QCheckBox* box;
    };
    QList<Entry> entries_;
    bool filling_ = false;
    bool locked_ = false;
};

}  // namespace tavra
