#pragma once

#include <QWidget>

class QTextBrowser;

namespace dravo {

// One help page of the plug-in in a browser: found below the host's help folder (setting "Path")
// in the language folder (setting "GUI"), with English as the fallback.
class XHtmlHelp : public QWidget {
    Q_OBJECT
public:
    explicit XHtmlHelp(QWidget* parent = nullptr);

    // True when the page was found and is shown. A host reaches it by name, without this class.
    Q_INVOKABLE bool Initialize(const QString& pageName, const QString& text = {});
    // The full path of a page, or empty when it is in neither folder.
    static QString FindPage(const QString& pageName);
    [[nodiscard]] QTextBrowser* Browser() const { return web_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTextBrowser* web_ = nullptr;
};

}  // namespace dravo
