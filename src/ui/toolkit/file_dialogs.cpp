/*
 * Runs QFileDialog for the open, save and folder choices, and turns the program's '|'-separated
 * filter strings into Qt name filters. Each public method builds a modal dialog on the stack and
 * sets its accept mode. RunForFiles then applies the converted filters, selects the first one,
 * runs the dialog and returns nullopt for Cancel. ToQtNameFilters walks the name and pattern
 * pairs: QtPatterns rewrites each pattern list, and NameWithoutPatterns strips a name's own
 * pattern suffix before Qt's is appended.
 */
#include "ui/toolkit/file_dialogs.h"

#include <QFileDialog>

namespace brelox {
namespace {

// Splits on ';', skipping empty parts and trimming each one: "*.flv; *.*" gives ["*.flv", "*"].
QStringList QtPatterns(const QString& patterns) {
    QStringList result;
    for (const QString& pattern : patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = pattern.trimmed();
        result.append(trimmed == QStringLiteral("*.*") ? QStringLiteral("*") : trimmed);
    }
    return result;
}

// "FLV Video (*.flv)" with the patterns "*.flv" becomes "FLV Video": Qt adds them back itself.
QString NameWithoutPatterns(const QString& name, const QString& patterns) {
    // A name may show its patterns with spaces where the pattern part has ';', so both spellings
    // are tried.
    const QString spaced = QString(patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
    for (const QString& shown : {patterns, spaced}) {
        const QString suffix = QLatin1Char('(') + shown + QLatin1Char(')');
        if (name.endsWith(suffix)) {
            return name.left(name.size() - suffix.size()).trimmed();
        }
    }
    return name.trimmed();
}

std::optional<QStringList> RunForFiles(QFileDialog& dialog, const QString& filter,
                                       QFileDialog::FileMode mode) {
    const QStringList filters = ToQtNameFilters(filter);
    dialog.setFileMode(mode);
    dialog.setNameFilters(filters);
    if (!filters.isEmpty()) {
        dialog.selectNameFilter(filters.front());
    }
    // An accepted dialog with no selection counts as cancelled, so callers may take front() of any
    // returned list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles();
}

std::optional<QString> RunForOneFile(QFileDialog& dialog, const QString& filter) {
    const auto files = RunForFiles(dialog, filter, QFileDialog::AnyFile);
    return files ? std::optional<QString>(files->front()) : std::nullopt;
}

} // namespace

QStringList ToQtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList filters;
    // Steps by pairs, and i + 1 < size drops an unpaired last name. The header's example splits
    // into six parts and gives "FLV Video (*.flv)" and "All Files (*)", then stops at the empty
    // pair from the closing "||".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty() && parts[i + 1].isEmpty()) {
            break;
        }
        const QString patterns = QtPatterns(parts[i + 1]).join(QLatin1Char(' '));
        filters.append(NameWithoutPatterns(parts[i], parts[i + 1]) + QStringLiteral(" (") +
                       patterns + QLatin1Char(')'));
    }
    return filters;
}

std::optional<QString> CQtFileDialogs::GetOpenFileName(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return RunForOneFile(dialog, filter);
}

std::optional<QStringList> CQtFileDialogs::GetOpenFileNames(QWidget* parent,
                                                            const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    return RunForFiles(dialog, filter, QFileDialog::ExistingFiles);
}

// QFileDialog asks before an existing file is chosen unless told not to.
std::optional<QString> CQtFileDialogs::GetSaveFileName(QWidget* parent, const QString& filter) {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return RunForOneFile(dialog, filter);
}

std::optional<QString> CQtFileDialogs::BrowseForFolder(QWidget* parent, const QString& title,
                                                       const QString& startDir) {
    QFileDialog dialog(parent, title, startDir);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front();
}

} // namespace brelox
