/*
 * Exercises the host's registry by writing keys and values through one RegistryKey object and
 * reading them back through another, so that nothing compared depends on state kept in the writer.
 * A fixture points the host at a temporary home directory before each of its tests, because the
 * registry path is derived from the host. Failures are checked by error code through
 * HostErrorCode. The last test forks a child that dies while writing and then compares the
 * registry file with the bytes it held before; the name order is tested apart, without the
 * fixture.
 */
#include "HostErrorCode.h"
#include "tavra/Host.h"
#include "tavra/HostError.h"
#include "tavra/RegistryKey.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

using tavra::HKEY_CURRENT_USER;
using tavra::HKEY_LOCAL_MACHINE;
using tavra::HostError;
using tavra::RegistryKey;

namespace {

const QString kBase = QStringLiteral("Software\\Velmark\\Tavra\\Dravo");

class RegistryKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp also keeps the test body from running, so no test writes to a
        // registry whose home was not set.
        ASSERT_TRUE(home_.isValid());
        tavra::host().setHome(home_.path());
    }
    // Gives empty bytes when the file cannot be opened, so a caller must first assert that a
    // snapshot is not empty; otherwise two failed reads would compare as equal.
    QByteArray fileBytes() const {
        QFile f(tavra::host().registryPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // GoogleTest builds a new fixture object for each test, so the directory and its registry last
    // for one test only.
    QTemporaryDir home_;
};

TEST_F(RegistryKeyTest, ValuesWrittenByOneKeyObjectAreReadByAnotherFromTheFile) {
    RegistryKey w;
    w.CreateKey(HKEY_LOCAL_MACHINE, kBase + QStringLiteral("\\Settings"));
    ASSERT_TRUE(w.OpenKey(HKEY_LOCAL_MACHINE, kBase + QStringLiteral("\\Settings")));
    w.WriteValue32(QStringLiteral("PressureUnit"), 4);
    // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit an int
    // before the minus sign is applied.
    w.WriteValue32(QStringLiteral("Negative"), -2147483647 - 1);
    // Mixes an equals sign, a backslash, both line-end characters, a semicolon, brackets, a
    // non-ASCII letter and a trailing blank: characters a text format has to escape or keep with
    // care.
    const QString awkward = QStringLiteral("a=b\\c\nd\r;[x] ü ");
    w.WriteText(QStringLiteral("Odd=Name\\"), awkward);
    w.WriteText(QStringLiteral("Description"), QStringLiteral("first"));
    w.WriteText(QStringLiteral("description"), QStringLiteral("second"));  // same value, other case

    RegistryKey r;
    // The same path under the other root is not found, so the two roots do not share keys.
    EXPECT_FALSE(r.OpenKey(HKEY_CURRENT_USER, kBase + QStringLiteral("\\Settings")));
    ASSERT_TRUE(r.OpenKey(HKEY_LOCAL_MACHINE, QStringLiteral("software\\VELMARK\\tavra\\dravo\\settings\\")));
    // The key was opened in another case and with a trailing backslash, yet Path() reports the
    // spelling it was created with.
    EXPECT_EQ(r.Path(), kBase + QStringLiteral("\\Settings"));
    EXPECT_EQ(r.ReadValue32(QStringLiteral("PRESSUREUNIT")), 4);
    EXPECT_EQ(r.ReadValue32(QStringLiteral("Negative")), -2147483647 - 1);
    EXPECT_EQ(r.ReadText(QStringLiteral("Odd=Name\\")), awkward);
    EXPECT_EQ(r.ReadText(QStringLiteral("Description")), QStringLiteral("second"));
    // A number may be read as text, but the reverse is refused below: "second" raises
    // recWrongType.
    EXPECT_EQ(r.ReadText(QStringLiteral("PressureUnit")), QStringLiteral("4"));
    // Five writes leave four names in the order of first writing. The second write to the
    // description replaced the text but kept the first spelling.
    EXPECT_EQ(r.ValueNames(), (QStringList{QStringLiteral("PressureUnit"), QStringLiteral("Negative"),
                                           QStringLiteral("Odd=Name\\"), QStringLiteral("Description")}));

    EXPECT_EQ(HostErrorCode([&] { (void)r.ReadText(QStringLiteral("Missing")); }), tavra::recNoSuchValue);
    EXPECT_EQ(HostErrorCode([&] { (void)r.ReadValue32(QStringLiteral("Description")); }),
              tavra::recWrongType);
    EXPECT_EQ(HostErrorCode([&] { (void)RegistryKey().ReadText(QStringLiteral("x")); }), tavra::recNotOpen);
    // The literal holds two backslashes in a row, which leaves an empty name between them.
    EXPECT_EQ(HostErrorCode([&] { w.CreateKey(HKEY_LOCAL_MACHINE, QStringLiteral("a\\\\b")); }),
              tavra::recInvalidName);
    EXPECT_EQ(HostErrorCode([&] { w.CreateKey(0x1234, QStringLiteral("a")); }), tavra::recUnknownRoot);
}

TEST_F(RegistryKeyTest, SubkeysEnumerateInNumericAwareOrderAndDeleteWithTheirChildren) {
    RegistryKey k;
    const QString lib = kBase + QStringLiteral("\\TrumpetCurveSettings");
    // Created out of order on purpose, so that the sorted result below cannot come from the order
    // of creation.
    for (const char* name : {"10", "2", "B", "1", "a", "2b", "2a"}) {
        k.CreateKey(HKEY_LOCAL_MACHINE, lib + u'\\' + QString::fromLatin1(name));
    }
    k.CreateKey(HKEY_LOCAL_MACHINE, lib + QStringLiteral("\\10\\Inner"));
    ASSERT_TRUE(k.OpenKey(HKEY_LOCAL_MACHINE, lib));
    QStringList names;
    for (int i = 0; i < k.SubKeyCount(); ++i)
        names << k.SubKeyName(i);
    EXPECT_EQ(names, (QStringList{"1", "2", "2a", "2b", "10", "a", "B"}));
    // Index 4 follows the sorted order 1, 2, 2a, 2b, 10, so it is "10", the one key that was given
    // a child.
    EXPECT_EQ(k.OpenSubKey(4).SubKeyName(0), QStringLiteral("Inner"));
    // Seven subkeys use indexes 0 to 6; 7 is the first one past the end.
    EXPECT_EQ(HostErrorCode([&] { (void)k.OpenSubKey(7); }), tavra::recNoSuchKey);

    k.DeleteSubKey(QStringLiteral("10"));
    EXPECT_EQ(k.SubKeyCount(), 6);
    EXPECT_FALSE(RegistryKey().OpenKey(HKEY_LOCAL_MACHINE, lib + QStringLiteral("\\10\\Inner")));
    // Deleting a key that does not exist must pass quietly, since an exception here would fail the
    // test.
    k.DeleteSubKey(QStringLiteral("no such key"));
    k.DeleteSubKeys();
    EXPECT_EQ(k.SubKeyCount(), 0);
    // DeleteSubKeys empties the key but leaves the key itself in place.
    EXPECT_TRUE(RegistryKey().OpenKey(HKEY_LOCAL_MACHINE, lib));
}

// In "a9" and "a10" the letters tie and 9 is less than 10, although plain character order would
// put "a10" first. "abc" before "ABD" shows that case is ignored, and "9" is not less than "09"
// because the values are equal.
TEST(RegistryKeyNames, OrderComparesDigitRunsByValue) {
    struct Case {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"2", "10", true},    {"10", "2", false},   {"9", "09", false},  {"a9", "a10", true},
        {"x2y", "x2z", true}, {"abc", "ABD", true}, {"ab", "abc", true}, {"Setting 2", "Setting 11", true},
        {"100", "99", false}, {"1", "a", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegistryKey::NameLess(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.less)
            << c.a << " < " << c.b;
    }
}

// A writer killed in the middle of writing (here by the file-size limit, as a full disk or a crash
// would) must leave the previous registry complete.
TEST_F(RegistryKeyTest, RegistryFileSurvivesAWriterKilledInTheMiddleOfAWrite) {
    RegistryKey k;
    k.CreateKey(HKEY_LOCAL_MACHINE, kBase);
    ASSERT_TRUE(k.OpenKey(HKEY_LOCAL_MACHINE, kBase));
    k.WriteText(QStringLiteral("Kept"), QStringLiteral("old value"));
    const QByteArray before = fileBytes();
    ASSERT_FALSE(before.isEmpty());

    // The child inherits the open key k and writes through its own copy, to the same file as the
    // parent.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Child: allow a little more than the current file, then write far more than that.
        rlimit limit{static_cast<rlim_t>(before.size() + 100), static_cast<rlim_t>(before.size() + 100)};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Exceeding the size limit raises SIGXFSZ. With the default action it ends the process; if
        // it were ignored, the write would merely fail and the child could go on.
        std::signal(SIGXFSZ, SIG_DFL);
        try {
            k.WriteText(QStringLiteral("Big"), QString(200000, u'x'));
        } catch (...) {
            // _exit ends the child at once. Returning from the test would run the fixture's
            // destructor in the child and remove the directory the parent still reads. Code 3,
            // like code 0 below, means the writer was not killed, and the parent then fails the
            // test.
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    // The child must have ended before the file is read, or the comparison would race with its
    // write.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer was expected to die mid-write, status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    // Comparing the raw bytes also catches a truncated or partly replaced file that could still be
    // parsed.
    EXPECT_EQ(fileBytes(), before);
    RegistryKey r;
    ASSERT_TRUE(r.OpenKey(HKEY_LOCAL_MACHINE, kBase));
    EXPECT_EQ(r.ReadText(QStringLiteral("Kept")), QStringLiteral("old value"));
    EXPECT_FALSE(r.ValueExists(QStringLiteral("Big")));
    // The next write still works next to whatever the dead writer left behind.
    r.WriteText(QStringLiteral("After"), QStringLiteral("ok"));
    EXPECT_EQ(RegistryKey().OpenKey(HKEY_LOCAL_MACHINE, kBase), true);
    EXPECT_EQ(r.ReadText(QStringLiteral("After")), QStringLiteral("ok"));
}

}  // namespace
