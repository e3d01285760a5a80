// A sequence per pump model: kept with File, Save as template, offered by File, New for that
// model, and a pump tested again from its last document.

#include "DocumentHeader.h"
#include "HostWindowFixture.h"
#include "NewDocumentDialog.h"
#include "Templates.h"

#include "tavra/HostDocument.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace {

class Templates : public HostWindow {
protected:
    // File, New as the technician answers it: manufacturer and model typed, then Enter.
    QString New(const QString& manufacturer, const QString& model) {
        QString hint;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<tavra::window::NewDocumentDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            poll.stop();
            for (const auto& [field, text] :
                 {std::pair{dialog->ManufacturerField(), manufacturer}, std::pair{dialog->ModelField(), model}}) {
                field->setFocus();
                QTest::keyClicks(field, text);
            }
            hint = dialog->Hint();
            QTest::keyClick(dialog->ModelField(), Qt::Key_Return);
            if (dialog->isVisible()) dialog->accept();
        });
        poll.start(10);
        // Shortcuts reach the window in front; after a dialog closed, it is again.
        QApplication::setActiveWindow(window.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
        EXPECT_TRUE(WaitUntil([&] { return !poll.isActive() && !QApplication::activeModalWidget(); }, 5000))
            << "File, New did not open its dialog";
        return hint;
    }
};

}  // namespace

TEST_F(Templates, ASequenceKeptForAModelStartsTheNextDocumentOfThatModel) {
    // Without manufacturer and model there is no model to keep it for.
    Add(100);
    tavra::host().messages().clear();
    window->OnSaveAsTemplate();
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_TRUE(tavra::host().messages().shown().at(0).text.contains(QStringLiteral("manufacturer and model")));

    Type(window->Header()->Field(QStringLiteral("Pump manufacturer")), QStringLiteral("Medifuse"));
    Type(window->Header()->Field(QStringLiteral("Pump model")), QStringLiteral("SP-300"));
    Type(window->Header()->Field(QStringLiteral("Pump serial number")), QStringLiteral("SP3-004512"));
    Add(200);
    window->Tests()->setCurrentItem(window->Tests()->topLevelItem(0));
    window->Tabs()->setCurrentIndex(0);
    Type(Named<QLineEdit>(window.get(), QStringLiteral("Pump flow rate [ml/h]")), QStringLiteral("12,5"));
    std::dynamic_pointer_cast<dravo::CTestElement>(window->Selected())->PrepareResult(false);
    window->OnSaveAsTemplate();
    const QString kept = QDir(tavra::host().home()).filePath(QStringLiteral("templates/Medifuse_SP-300.xml"));
    ASSERT_TRUE(QFileInfo::exists(kept)) << window->statusBar()->currentMessage().toStdString();
    EXPECT_TRUE(window->statusBar()->currentMessage().contains(kept));
    // Kept again: asked first, No the default.
    tavra::host().messages().clear();
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);
    window->OnSaveAsTemplate();
    ASSERT_EQ(tavra::host().messages().shown().size(), 1);
    EXPECT_TRUE(tavra::host().messages().shown().at(0).style & tavra::mb::DefaultSecond);

    // File, New for that model, typed as it is stored in another case: its tests, no result, no serial.
    tavra::host().setSetting(QStringLiteral("LastFolder"), QDir::tempPath());
    tavra::host().messages().queueAnswer(tavra::mb::AnswerNo);  // the unsaved document: not saved
    const QString hint = New(QStringLiteral("medifuse"), QStringLiteral("sp-300"));
    EXPECT_EQ(tavra::host().setting(QStringLiteral("LastFolder")), QDir::tempPath())
        << "documents are not saved among the templates";
    EXPECT_EQ(hint, QStringLiteral("Starts from the template for Medifuse SP-300: 2 tests."));
    EXPECT_EQ(Rows(), (QStringList{"Volumetric / flow test|Not run", "Occlusion test|Not run"}));
    EXPECT_FLOAT_EQ(FlowConfig()->FlowRate(), 12.5f);
    EXPECT_EQ(window->Document()->device.manufacturer, QStringLiteral("medifuse"));
    EXPECT_TRUE(window->Document()->device.serialNo.isEmpty());
    EXPECT_TRUE(window->Path().isEmpty());
    EXPECT_FALSE(window->Session()->Edits().CanUndo()) << "a new document starts where undoing stops";

    // A model without a template: an empty document for it, and said so first.
    const QString none = New(QStringLiteral("Medifuse"), QStringLiteral("SP-900"));
    EXPECT_TRUE(none.startsWith(QStringLiteral("No template for this model yet"))) << none.toStdString();
    EXPECT_EQ(Rows(), QStringList{});
    EXPECT_EQ(window->Document()->device.model, QStringLiteral("SP-900"));
}

// A department keeps its templates in a folder of its own.
TEST_F(Templates, TheDepartmentsFolderHoldsTheTemplates) {
    QTemporaryDir department;
    tavra::host().setSetting(QStringLiteral("TemplateFolder"), department.path());
    EXPECT_EQ(tavra::window::templates::Folder(), department.path());
    Type(window->Header()->Field(QStringLiteral("Pump manufacturer")), QStringLiteral("Ivac / Alaris"));
    Type(window->Header()->Field(QStringLiteral("Pump model")), QStringLiteral("GP 8100"));
    Add(100);
    window->OnSaveAsTemplate();
    const auto found = tavra::window::templates::Find(QStringLiteral("IVAC / alaris"), QStringLiteral("gp 8100"));
    ASSERT_TRUE(found);
    EXPECT_TRUE(found->path.startsWith(department.path()));
    EXPECT_EQ(QFileInfo(found->path).fileName(), QStringLiteral("Ivac_Alaris_GP_8100.xml")) << "no folder from a slash";
    EXPECT_EQ(found->tests, 1);

    // Another model whose name makes the same file name keeps a file of its own.
    window->Header()->Field(QStringLiteral("Pump manufacturer"))->clear();
    Type(window->Header()->Field(QStringLiteral("Pump manufacturer")), QStringLiteral("Ivac_Alaris"));
    Add(200);
    window->OnSaveAsTemplate();
    const auto other = tavra::window::templates::Find(QStringLiteral("Ivac_Alaris"), QStringLiteral("GP 8100"));
    ASSERT_TRUE(other);
    EXPECT_NE(other->path, found->path);
    EXPECT_EQ(other->tests, 2);
    EXPECT_EQ(tavra::window::templates::Find(QStringLiteral("Ivac / Alaris"), QStringLiteral("GP 8100"))->tests, 1)
        << "the first model's template is untouched";
    tavra::host().setSetting(QStringLiteral("TemplateFolder"), QString());
}
