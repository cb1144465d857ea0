#pragma once

#include "ui/toolkit/file_dialogs.h"
#include "ui/toolkit/message_box.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace brelox::testing {

// Answers the file dialogs in place of the user, from a queue of answers set in advance, and
// keeps every question it was asked. With no answer queued it answers as a user who cancelled,
// so a test never waits on a window.
class CScriptedFileDialogs final : public IFileDialogs {
public:
    enum class Kind { Open, Save, Folder };

    struct Request {
        Kind kind;
        QWidget* parent;
        // The filter for Open and Save, the title for Folder.
        QString text;
        QString startDir;
    };

    // nullopt stands for Cancel.
    void SetNextAnswer(const std::optional<QString>& answer) {
        answers_.append({answer.has_value(), QStringList{answer.value_or(QString())}});
    }
    // Several files chosen at once; a question for one file gets the first.
    void SetNextAnswer(const QStringList& files) { answers_.append({true, files}); }
    qsizetype PendingAnswers() const { return answers_.size(); }

    std::optional<QString> GetOpenFileName(QWidget* parent, const QString& filter) override {
        return Answer({Kind::Open, parent, filter, {}});
    }
    std::optional<QStringList> GetOpenFileNames(QWidget* parent, const QString& filter) override {
        return AnswerFiles({Kind::Open, parent, filter, {}});
    }
    std::optional<QString> GetSaveFileName(QWidget* parent, const QString& filter) override {
        return Answer({Kind::Save, parent, filter, {}});
    }
    std::optional<QString> BrowseForFolder(QWidget* parent, const QString& title,
                                           const QString& startDir) override {
        return Answer({Kind::Folder, parent, title, startDir});
    }

    QList<Request> requests;

private:
    struct ScriptedAnswer {
        bool confirmed;
        QStringList paths;
    };

    std::optional<QStringList> AnswerFiles(const Request& request) {
        requests.append(request);
        if (answers_.isEmpty()) {
            return std::nullopt;
        }
        const ScriptedAnswer answer = answers_.takeFirst();
        if (!answer.confirmed) {
            return std::nullopt;
        }
        return answer.paths;
    }

    std::optional<QString> Answer(const Request& request) {
        const auto files = AnswerFiles(request);
        return files ? std::optional<QString>(files->value(0)) : std::nullopt;
    }

    QList<ScriptedAnswer> answers_;
};

// Keeps every message instead of showing it; the "user" closes each box at once. Questions are
// kept apart and answered from a queue set in advance, No when it is empty.
class CRecordingMessageBox final : public IMessageBox {
public:
    void Show(QWidget* parent, const QString& text) override {
        shown.append(text);
        parents.append(parent);
        if (onShow) {
            onShow(text);
        }
    }
    bool AskYesNo(QWidget*, const QString& text) override {
        asked.append(text);
        return !answers_.isEmpty() && answers_.takeFirst();
    }
    void SetNextAnswer(bool yes) { answers_.append(yes); }

    QStringList shown;
    QList<QWidget*> parents;
    QStringList asked;
    // Called while the box would be showing: what else is on the screen then.
    std::function<void(const QString&)> onShow;

private:
    QList<bool> answers_;
};

} // namespace brelox::testing
