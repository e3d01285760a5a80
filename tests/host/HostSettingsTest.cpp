// host.ini as a department's administrator writes it: every value read whole or refused with its
// line, and a program write that changes its one line and keeps every other, private to its user.
#include "HostFixture.h"

#include "tavra/Host.h"
#include "tavra/IniFile.h"
#include "tavra/RegistryKey.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <optional>

#include <sys/stat.h>

using tavra::host;

namespace {

class HostSettings : public HostFixture {
protected:
    QString ini() const { return host().hostIniPath(); }
    void Put(const QByteArray& bytes) const {
        QFile f(ini());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray Bytes() const {
        QFile f(ini());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static int Mode(const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? static_cast<int>(info.st_mode & 0777)
                                                                       : -1;
    }
};

// A comma once made a value a list (and the archive's address nothing), a semicolon cut it short,
// a backslash vanished: a value is what stands after "=", or it is refused with the line and why,
// never read in part and never taken as unset.
TEST_F(HostSettings, EveryValueIsReadWholeOrRefusedWithItsLineAndReason) {
    const struct {
        const char* text;
        std::optional<const char*> value;  // nullopt: refused
        const char* reason;                // in the refusal
        int line = 3;                      // the line it names
    } cases[] = {
        {"archive=postgresql://u@h/db?application_name=bench1,ward3",
         "postgresql://u@h/db?application_name=bench1,ward3", ""},
        {"Value=/srv/help;ward 3", "/srv/help;ward 3", ""},
        {"Value=C:\\help\\new\\t", "C:\\help\\new\\t", ""},
        {"Value = spaced out   ", "spaced out", ""},
        {"value=a=b", "a=b", ""},
        {"Value=mid\"quote\"", "mid\"quote\"", ""},
        {"Value=J\xc3\xbcrgen Gro\xc3\x9f", "J\xc3\xbcrgen Gro\xc3\x9f", ""},
        {"Value=", "", ""},
        {"Value=\"/srv/ward 3, east\"", "/srv/ward 3, east", ""},
        {"Value=\"say \\\"hi\\\" \\\\ there\\n\"", "say \"hi\" \\ there\n", ""},
        {"Value=\"  padded  \"  ", "  padded  ", ""},
        {"Value=\"s3cret", std::nullopt, "no closing quote"},
        {"Value=\"s3cret\" more", std::nullopt, "after its closing quote"},
        {"Value=\"s3\\qcret\"", std::nullopt, "backslash"},
        {"Value postgresql://s3cret@h/db", std::nullopt, "has no \"=\""},
        {"Value=s3cret\nValue=other", std::nullopt, "set twice, here and on line 3", 4},
        {"Value=s3cret\xff\xfe", std::nullopt, "not UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Put(QByteArray("; the bench's settings\n[Settings]\n") + c.text + "\nNext=after\n");
        QString problem;
        const std::optional<QString> read = host().readSetting(
            QString::fromUtf8(c.text).startsWith("archive") ? "archive" : "Value", &problem);
        if (c.value) {
            ASSERT_TRUE(read) << problem.toStdString();
            EXPECT_EQ(read->toStdString(), std::string(*c.value));
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        } else {
            EXPECT_FALSE(read);
            EXPECT_TRUE(problem.contains(QLatin1String(c.reason))) << problem.toStdString();
            EXPECT_TRUE(problem.contains(ini() + QStringLiteral(", line %1:").arg(c.line)))
                << problem.toStdString();
            EXPECT_FALSE(problem.contains("s3cret")) << "a refusal never repeats the value";
            EXPECT_EQ(host().setting("Value", "default"), "default");
        }
        EXPECT_EQ(host().setting("Next"), "after");
    }
    // A section that is never closed leaves it unknown where the lines after it belong: nothing of
    // the file is taken, rather than a setting that stands in another section.
    Put("[Settings]\nGUI=Deutsch\n[Ports\n1\\Path=/dev/ttyUSB0\n");
    QString problem;
    EXPECT_FALSE(host().readSetting("GUI", &problem));
    EXPECT_TRUE(problem.contains("line 3")) << problem.toStdString();
    // An editor's byte order mark before the first section is no part of its name.
    Put("\xEF\xBB\xBF[Settings]\nGUI=Deutsch\n");
    EXPECT_EQ(host().setting("GUI").toStdString(), "Deutsch");
}

// A program write changes the one line it writes, or adds one to its section, and leaves every
// comment, blank line, spelling and other section as the administrator wrote it.
TEST_F(HostSettings, AProgramWriteKeepsEveryOtherLineAndTheFileIsPrivate) {
    ASSERT_TRUE(QFile::setPermissions(home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                       QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                       QFile::ExeOther));
    Put("; Ward 3 bench, set up by IT (ticket 4711)\r\n"
        "[Settings]\r\n"
        "# the department's server; ask IT before changing\r\n"
        "archive = postgresql://bench3@db/pumps?application_name=bench3,ward3\r\n"
        "GUI =  English\r\n"
        "\r\n"
        "; ports as wired\r\n"
        "[Ports]\r\n"
        "1\\Path=/dev/ttyUSB0\r\n"
        "1\\Device=Dravo\r\n"
        "2\\Path=/dev/ttyUSB1\r\n"
        "2\\Device=mirel\r\n"
        "\r\n"
        "[Department]\r\n"
        "Contact=biomed@ward3\r\n");
    ASSERT_TRUE(QFile::setPermissions(
        ini(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    host().setHome(home.path());
    EXPECT_EQ(Mode(home.path()), 0700);

    QString error;
    ASSERT_TRUE(host().setSetting("GUI", "Deutsch", &error)) << error.toStdString();
    ASSERT_TRUE(host().setSetting("LastFolder", "/srv/ward 3, east", &error)) << error.toStdString();
    ASSERT_TRUE(host().ports().assign(3, "/dev/ttyACM0", "Dravo", true));
    ASSERT_TRUE(host().ports().remove(1));
    EXPECT_EQ(Bytes().toStdString(),
              "; Ward 3 bench, set up by IT (ticket 4711)\r\n"
              "[Settings]\r\n"
              "# the department's server; ask IT before changing\r\n"
              "archive = postgresql://bench3@db/pumps?application_name=bench3,ward3\r\n"
              "GUI =  Deutsch\r\n"
              "LastFolder=\"/srv/ward 3, east\"\n"
              "\r\n"
              "; ports as wired\r\n"
              "[Ports]\r\n"
              "2\\Path=/dev/ttyUSB1\r\n"
              "2\\Device=mirel\r\n"
              "3\\Path=/dev/ttyACM0\n"
              "3\\Device=Dravo\n"
              "\r\n"
              "[Department]\r\n"
              "Contact=biomed@ward3\r\n");
    EXPECT_EQ(Mode(ini()), 0600);
    tavra::RegistryKey().CreateKey(tavra::HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Ward3"));
    EXPECT_EQ(Mode(host().registryPath()), 0600);

    // A new section goes at the end; a name the administrator set twice is set once again.
    Put("[Settings]\nGUI=English\nGUI=Deutsch\n");
    ASSERT_TRUE(host().setSetting("GUI", "English", &error)) << error.toStdString();
    ASSERT_TRUE(host().ports().assign(1, "/dev/ttyUSB0", "mirel", true));
    EXPECT_EQ(Bytes().toStdString(),
              "[Settings]\nGUI=English\n\n[Ports]\n1\\Path=/dev/ttyUSB0\n1\\Device=mirel\n");
    host().setHome(home.path());
    EXPECT_EQ(host().ports().information(1).deviceName, "mirel");
}

// What the program writes reads back as it was, through this reader and through Qt's own (which an
// older tavra on the same bench uses): line breaks of the recent documents, spaces at the ends,
// quotes, backslashes, the characters that once made lists and comments.
TEST_F(HostSettings, WhatTheProgramWritesReadsBackAsItWas) {
    const QString values[] = {
        "/docs/a.xml\n/docs/b, c.xml",
        "  leading and trailing  ",
        "\"quoted\"",
        "C:\\new\\table",
        "a;b=c",
        QStringLiteral("J\u00fcrgen \u20ac"),
        QString(QChar(1)) + "abc",  // a code followed by what would read as more of it
        "",
        "@not a Qt type",
        "plain",
    };
    for (const QString& value : values) {
        SCOPED_TRACE(value.toStdString());
        QString error;
        ASSERT_TRUE(host().setSetting("Value", value, &error)) << error.toStdString();
        QString problem;
        EXPECT_EQ(host().readSetting("Value", &problem).value_or("(unset)").toStdString(),
                  value.toStdString())
            << problem.toStdString();
        QSettings qt(ini(), QSettings::IniFormat);
        if (!value.startsWith('@')) {
            EXPECT_EQ(qt.value("Settings/Value").toString().toStdString(), value.toStdString());
        }
    }
}

}  // namespace
