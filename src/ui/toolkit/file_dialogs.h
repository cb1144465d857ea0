#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace brelox {

// The system's open, save and folder dialogs. Windows that ask for a path take one, so that a
// test can answer in place of the user.
//
// Filters are written in the program's own form: pairs of a name and its patterns, each part
// ended by '|', the whole list by one more '|':
//   "FLV Video (*.flv)|*.flv|All Files (*.*)|*.*||"
// The first filter is the one selected when the dialog opens.
class IFileDialogs {
public:
    virtual ~IFileDialogs() = default;
    // The chosen file's full path; nullopt when the user cancelled. The file need not exist.
    virtual std::optional<QString> GetOpenFileName(QWidget* parent, const QString& filter) = 0;
    // One existing file or several, in the order chosen; nullopt when the user cancelled.
    virtual std::optional<QStringList> GetOpenFileNames(QWidget* parent, const QString& filter) = 0;
    // As GetOpenFileName; the user is asked before an existing file is chosen.
    virtual std::optional<QString> GetSaveFileName(QWidget* parent, const QString& filter) = 0;
    virtual std::optional<QString> BrowseForFolder(QWidget* parent, const QString& title,
                                                   const QString& startDir) = 0;
};

// Through QFileDialog, in a window the user may resize.
class CQtFileDialogs final : public IFileDialogs {
public:
    std::optional<QString> GetOpenFileName(QWidget* parent, const QString& filter) override;
    std::optional<QStringList> GetOpenFileNames(QWidget* parent, const QString& filter) override;
    std::optional<QString> GetSaveFileName(QWidget* parent, const QString& filter) override;
    std::optional<QString> BrowseForFolder(QWidget* parent, const QString& title,
                                           const QString& startDir) override;
};

// The filter list in Qt's form, one "Name (patterns)" entry per pair, in order. A name that
// already ends in its patterns in parentheses keeps them once; "*.*", which on this system would
// miss every file without a dot, becomes "*". An unpaired last name is left out.
QStringList ToQtNameFilters(const QString& filter);

} // namespace brelox
