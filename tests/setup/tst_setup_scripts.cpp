// SPDX-License-Identifier: GPL-3.0-or-later
// The texts the setup program hands to Windows: uninstall script, PowerShell command and
// the client's command line.
#include "core/CommandLine.h"
#include "core/Installer.h"
#include "core/SetupScripts.h"

#include <QTest>

using namespace velmora::setup;

// The texts are compared whole, character for character, because cmd, PowerShell and Windows
// argument parsing each have their own quoting rules and one misplaced quote changes the meaning.
class TestSetupScripts : public QObject
{
    Q_OBJECT

private slots:
    void uninstallScriptIsExact()
    {
        // The script removes the folder it lives in, so the deletion is left to a second cmd that
        // first waits about two seconds on ping. There !D! is expanded only after the line has
        // been parsed, which /v:on makes possible, so an & in the folder name stays part of the
        // name.
        const std::string expected =
            "@echo off\r\n"
            "set \"D=%LOCALAPPDATA%\\Velmora\"\r\n"
            "del \"%USERPROFILE%\\Desktop\\Velmora.lnk\" 2>nul\r\n"
            "del \"%APPDATA%\\Microsoft\\Windows\\Start Menu\\Programs\\Velmora.lnk\" 2>nul\r\n"
            "reg delete HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora /f "
            ">nul 2>nul\r\n"
            "start \"\" /min cmd /v:on /c \"ping 127.0.0.1 -n 3 >nul & rmdir /s /q \"!D!\"\"\r\n"
            "echo Velmora was removed.\r\n";
        const std::string script = uninstallScript();
        QCOMPARE(script, expected);
        QCOMPARE(script.size(), std::size_t(356));
        QVERIFY2(
            script.find("%D%") == std::string::npos,
            "the folder must not be expanded while the line is parsed: a name with & would cut it");
    }

    void doublesEveryKindOfSingleQuote_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("none") << R"(C:\Users\Jo\AppData)"
                              << R"(C:\Users\Jo\AppData)";
        QTest::newRow("apostrophe") << "C:\\Users\\O'Brien"
                                    << "C:\\Users\\O''Brien";
        // A pair is not taken as already quoted: both characters are doubled, giving four, so
        // PowerShell reads back the original two.
        QTest::newRow("two in a row") << "a''b"
                                      << "a''''b";
        QTest::newRow("at both ends") << "'x'"
                                      << "''x''";
        // PowerShell accepts these four typographic characters as single quotes too, so any of
        // them could end the string early. Each is doubled as itself, not replaced by a plain
        // apostrophe.
        QTest::newRow("typographic quotes")
            << QString::fromUtf8("O‘B’C‚D‛E") << QString::fromUtf8("O‘‘B’’C‚‚D‛‛E");
        // Inside single quotes PowerShell gives the dollar sign, backtick and double quote no
        // meaning, so changing them would alter the value.
        QTest::newRow("PowerShell specials stay literal") << "$env:x `n \"y\""
                                                          << "$env:x `n \"y\"";
        QTest::newRow("Arabic") << QString::fromUtf8("C:\\Users\\سارة'")
                                << QString::fromUtf8("C:\\Users\\سارة''");
    }
    void doublesEveryKindOfSingleQuote()
    {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(QString::fromStdString(quoteForPowerShell(value.toStdString())), quoted);
    }

    void fillsTheShortcutCommand()
    {
        // Each value has its own letter, digit and apostrophe, so a swapped field or one left
        // unquoted shows in the result. The folder also contains {location}, which must come
        // through as plain text instead of turning into the location value.
        const std::string command = shortcutCommand({.target = "T'1",
                                                     .arguments = "--archives \"A'2\\*\"",
                                                     .folder = "F'3 {location}",
                                                     .uninstaller = "U'4",
                                                     .location = "L'5"});
        const std::string expected =
            "$ErrorActionPreference='Stop';"
            "$s=New-Object -ComObject WScript.Shell;foreach($p in "
            "@([Environment]::GetFolderPath('Desktop'),"
            "[Environment]::GetFolderPath('Programs'))){$l=$s.CreateShortcut((Join-Path $p "
            "'Velmora.lnk'));"
            "$l.TargetPath='T''1';$l.Arguments='--archives \"A''2\\*\"';$l.WorkingDirectory='F''3 "
            "{location}';"
            "$l.Description='Velmora';$l.Save()};"
            "$k='HKCU:\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmora';"
            "New-Item -Path $k -Force|Out-Null;Set-ItemProperty $k DisplayName 'Velmora';"
            "Set-ItemProperty $k DisplayVersion '1.0';Set-ItemProperty $k Publisher 'Dorvane';"
            "Set-ItemProperty $k UninstallString 'U''4';Set-ItemProperty $k InstallLocation 'L''5'";
        QCOMPARE(command, expected);
    }

    void quotesArgumentsForWindows_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("quoted");
        // Without a blank or a quote the argument stays bare; the asterisk is no reason to add
        // quotes.
        QTest::newRow("plain") << R"(C:\Velmora\app\*)"
                               << R"(C:\Velmora\app\*)";
        QTest::newRow("space") << R"(C:\Users\Jo O'Brien\app\*)"
                               << "\"C:\\Users\\Jo O'Brien\\app\\*\"";
        // An empty argument needs its pair of quotes, or it would vanish and the ones after it
        // would move up.
        QTest::newRow("empty") << ""
                               << "\"\"";
        QTest::newRow("tab") << "a\tb"
                             << "\"a\tb\"";
        QTest::newRow("quote") << "say \"hi\""
                               << "\"say \\\"hi\\\"\"";
        // Backslashes count as escapes only in front of a quote. The two here become four, and a
        // fifth escapes the quote itself.
        QTest::newRow("backslashes before a quote") << "a\\\\\"b"
                                                    << "\"a\\\\\\\\\\\"b\"";
        // The last backslash is doubled because the closing quote follows it; a single one would
        // escape that quote and the argument would run on.
        QTest::newRow("trailing backslash with space") << R"(C:\Program Files\)"
                                                       << "\"C:\\Program Files\\\\\"";
        // The same two backslashes in front of a letter are literal, so doubling them would change
        // the path.
        QTest::newRow("backslashes elsewhere stay") << R"(a b\\c)"
                                                    << "\"a b\\\\c\"";
    }
    void quotesArgumentsForWindows()
    {
        QFETCH(QString, argument);
        QFETCH(QString, quoted);
        QCOMPARE(QString::fromStdString(quoteArgument(argument.toStdString())), quoted);
    }

    void startsTheLauncherWithTheArchivePath()
    {
        // The folder has both a space and an apostrophe: the space calls for quotes in a command
        // line, while the apostrophe must pass through unchanged.
        const Launch launch = launchFor(R"(C:\Users\Jo O'Brien\AppData\Local\Velmora)");
        QCOMPARE(
            launch.launcher,
            std::string(R"(C:\Users\Jo O'Brien\AppData\Local\Velmora\runtime\bin\velmora.exe)"));
        // The list holds the raw arguments without quotes, because quoting happens when the
        // command line is built; quoting here too would do it twice.
        QCOMPARE(launch.arguments,
                 (std::vector<std::string>{"--archives",
                                           R"(C:\Users\Jo O'Brien\AppData\Local\Velmora\app\*)"}));
        // A shortcut stores its arguments as one string, so here the path is already quoted.
        QCOMPARE(
            launch.shortcutArguments,
            std::string("--archives \"C:\\Users\\Jo O'Brien\\AppData\\Local\\Velmora\\app\\*\""));
        // The launcher path is quoted by the same rule as the arguments; otherwise Windows could
        // end the program name at the first space.
        QCOMPARE(
            commandLine(launch.launcher, launch.arguments),
            std::string(
                "\"C:\\Users\\Jo O'Brien\\AppData\\Local\\Velmora\\runtime\\bin\\velmora.exe\" "
                "--archives \"C:\\Users\\Jo O'Brien\\AppData\\Local\\Velmora\\app\\*\""));
    }
};

QTEST_APPLESS_MAIN(TestSetupScripts)
#include "tst_setup_scripts.moc"
