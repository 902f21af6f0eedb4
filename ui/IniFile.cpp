/*
 * Finds a settings file and looks up single values in it. ReadString loads the file afresh on each
 * call, so edits show up at the next lookup, and hands the decoded text to ReadStringFromText,
 * which scans it line by line and returns the first match. Failures on the way give the caller's
 * default value.
 */
#include "IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velmora {

// Blank means code 0x20 or below, which covers tabs and the carriage return of CRLF files; wider
// Unicode spaces stay. All-blank text gives an empty string.
QString TrimBlanks(QStringView text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 0x20) ++first;
    while (last > first && text[last - 1].unicode() <= 0x20) --last;
    return text.mid(first, last - first).toString();
}

namespace {

// A settings file is a few lines; anything larger is not ours and reads as missing.
constexpr qint64 kMaxIniFileSize = 1 << 20;

QString Unquote(const QString& value)
{
    // A lone quote mark is both first and last character, so at least two are required. Mismatched
    // marks stay as they are.
    if (value.size() >= 2) {
        const QChar open = value.front();
        if ((open == u'"' || open == u'\'') && value.back() == open) return value.mid(1, value.size() - 2);
    }
    return value;
}

}  // namespace

QString TIniReader::ReadStringFromText(const QString& text, const QString& section, const QString& key,
                                       const QString& defaultValue)
{
    bool inSection = false;
    const QStringList lines = text.split(QChar(u'\n'));
    for (const QString& rawLine : lines) {
        const QString line = TrimBlanks(rawLine);
        if (line.isEmpty() || line.front() == u';') continue;
        if (line.front() == u'[') {
            const qsizetype close = line.indexOf(u']');
            // A header without its closing bracket is skipped and leaves the current section in
            // force.
            if (close < 0) continue;
            inSection = TrimBlanks(QStringView(line).mid(1, close - 1)).compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        const qsizetype equals = line.indexOf(u'=');
        // The first = splits the line, so a=b=c has the value b=c; a line that starts with = has
        // no key.
        if (equals <= 0) continue;
        if (TrimBlanks(QStringView(line).left(equals)).compare(key, Qt::CaseInsensitive) != 0) continue;
        // Trimming comes before unquoting, so blanks inside the quotes survive.
        return Unquote(TrimBlanks(QStringView(line).mid(equals + 1)));
    }
    return defaultValue;
}

QString TIniReader::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    // Only a regular file: opening a FIFO or a device put there would block.
    if (FFileName.isEmpty() || !QFileInfo(FFileName).isFile()) return defaultValue;
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) return defaultValue;
    // A file of exactly 1048576 bytes is still read; one byte more gives the default.
    if (file.size() > kMaxIniFileSize) return defaultValue;
    const QByteArray bytes = file.read(kMaxIniFileSize);
    file.close();
    QString text = QString::fromUtf8(bytes);
    // Left in front of the first [, the byte order mark would hide that section header.
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return ReadStringFromText(text, section, key, defaultValue);
}

QString UserSettingsFile()
{
    // A relative XDG_CONFIG_HOME is not a configuration home: use the default one.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config)) config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/velmora/velmora.ini");
}

QString ChooseSettingsFile(const QString& besideProgram)
{
    if (QFileInfo(besideProgram).isFile()) return besideProgram;
    const QString user = UserSettingsFile();
    return QFileInfo(user).isFile() ? user : besideProgram;
}

QString ReplaceFileExtension(const QString& path, const QString& newExtension)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot counts just after the last separator: dir.d/app with .ini gives dir.d/app.ini, while
    // app.exe gives app.ini.
    if (dot > slash) return path.left(dot) + newExtension;
    return path + newExtension;
}

}  // namespace velmora
