// A read-only INI reader for the settings file. It never writes and never
// creates the file. Section and key names match ignoring ASCII case; values are
// trimmed of surrounding blanks, and one pair of enclosing quotes is removed.
// Commas and backslashes are plain characters (unlike QSettings).
#pragma once

#include <QString>

namespace velmora {

class TIniReader {
public:
    explicit TIniReader(QString fileName) : FFileName(std::move(fileName)) {}

    // The value of key in section, or defaultValue when the file, the section
    // or the key is missing or the file cannot be read.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;

    // The same over the file's text (for tests and for ReadString).
    static QString ReadStringFromText(const QString& text, const QString& section, const QString& key,
                                      const QString& defaultValue);

private:
    QString FFileName;
};

// text without leading and trailing spaces and control characters.
QString TrimBlanks(QStringView text);

// The settings file to read: besideProgram when it is a regular file, else the
// user's $XDG_CONFIG_HOME/velmora/velmora.ini (~/.config/velmora/velmora.ini
// when XDG_CONFIG_HOME is unset, empty or relative) when that is one, else
// besideProgram, which then reads as missing.
QString ChooseSettingsFile(const QString& besideProgram);

// $XDG_CONFIG_HOME/velmora/velmora.ini, or its default under the home folder.
QString UserSettingsFile();

// The path with its extension replaced by newExtension (which includes the dot);
// a name without an extension gets newExtension appended.
QString ReplaceFileExtension(const QString& path, const QString& newExtension);

}  // namespace velmora
