/*
 * Shows a test's help page in a viewer widget that the host creates by name. The dialog owns the
 * viewer and hands it the page once, in the constructor. If something fails on the way, the dialog
 * still opens, with whatever could be had.
 */
#include "HelpDialog.h"

#include "WindowText.h"

#include "tavra/IPlugInTypes.h"
#include "tavra/TestObjects.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

namespace tavra::window {

namespace {

const QString kViewerProgID = QStringLiteral("NordalDravo.XHtmlHelp");

}  // namespace

HelpDialog::HelpDialog(const std::shared_ptr<ITestElement>& element, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("HelpDialog"));
    QString name;
    QString page;
    // If the name is read but the page fails, the title is still right and the page stays empty.
    IgnoreErrors([&] {
        name = element->Info()->Name();
        page = element->HelpPage();
    });
    setWindowTitle(Tr("W2315::Help: %%1", {name}));
    setAccessibleName(windowTitle());
    auto* layout = new QVBoxLayout(this);
    IgnoreErrors([&] { viewer_ = qobject_cast<QWidget*>(host().classes().create(kViewerProgID)); });
    // Null when creation failed or gave no widget; the dialog then holds just its Close button.
    if (viewer_) {
        viewer_->setParent(this);
        viewer_->setAccessibleName(Plain(Tr("W2316::Help text")));
        // The viewer is the plug-in's: it is reached by its method's name, not through its class.
        if (!QMetaObject::invokeMethod(viewer_, "Initialize", Qt::DirectConnection,
                                       Q_RETURN_ARG(bool, found_), Q_ARG(QString, page),
                                       Q_ARG(QString, QString())))
            found_ = false;
        layout->addWidget(viewer_, 1);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so the box raises rejected, not accepted.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(720, 560);
}

}  // namespace tavra::window
