/*
 * Turns a TaskList into a versioned JSON document and back, and keeps that document in a file
 * between runs. SerializeTaskList builds the document with Qt's JSON classes through TaskToJson
 * and OptionsToJson. ParseTaskList checks the raw bytes, parses a padded copy in place with
 * RapidJSON, checks the format name and version, and reads each task through TaskFromJson with one
 * shared Reader that keeps the first error. CTaskListFile::Save writes through QSaveFile, while
 * CTaskListFile::Load parses the file and, when that fails, renames the file aside so that a later
 * save cannot overwrite it. Statuses go through kStatusKeys in both directions, so any status that
 * is written must be one the reader knows.
 */
#include "model/task_list_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <array>
#include <charconv>
// x86-64 always has SSE2, with which the parser skips spaces and scans texts 16 bytes at a time.
#if defined(__SSE2__) && !defined(RAPIDJSON_SSE2)
#define RAPIDJSON_SSE2
#endif
#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <string_view>
#include <utility>

namespace brelox {

namespace {

// ParseTaskList rejects any document whose "version" is not exactly this integer, so a layout
// change that older readers cannot take needs a new number here.
constexpr int kFormatVersion = 1;
// Written as the "format" member and compared byte for byte on reading; any other text makes the
// file "not a task list".
constexpr const char* kFormatName = "brelox-task-list";

// The file's own names for the statuses and types: they stay when the texts on screen change.
constexpr std::array<std::pair<TaskStatus, const char*>, 7> kStatusKeys{{
    {TaskStatus::kQueued, "queued"},
    {TaskStatus::kDownloading, "downloading"},
    {TaskStatus::kEncoding, "encoding"},
    {TaskStatus::kDone, "done"},
    {TaskStatus::kError, "error"},
    {TaskStatus::kDownloadingStopped, "downloading-stopped"},
    {TaskStatus::kEncodingStopped, "encoding-stopped"},
}};

// QString::fromStdString reads the bytes as UTF-8, which is the program's text everywhere.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Writes the same keys that TaskFromJson reads back. optionMask goes out as a JSON number and is
// read back as a 32-bit unsigned value; every other option goes out as text.
QJsonObject OptionsToJson(const AdvancedOptions& options) {
    QJsonObject object{
        {QStringLiteral("preset"), Text(options.preset)},
        {QStringLiteral("videoCodec"), Text(options.videoCodec)},
        {QStringLiteral("resolution"), Text(options.resolution)},
        {QStringLiteral("frameRate"), Text(options.frameRate)},
        {QStringLiteral("videoBitrate"), Text(options.videoBitrate)},
        {QStringLiteral("audioCodec"), Text(options.audioCodec)},
        {QStringLiteral("channels"), Text(options.channels)},
        {QStringLiteral("audioBitrate"), Text(options.audioBitrate)},
        {QStringLiteral("sampleRate"), Text(options.sampleRate)},
        {QStringLiteral("optionMask"), static_cast<qint64>(options.optionMask)},
    };
    // Only the constant-quality formats have one; the others' records stay as they always were.
    if (!options.videoQuality.empty()) {
        object.insert(QStringLiteral("videoQuality"), Text(options.videoQuality));
    }
    return object;
}

// A 64-bit number as text: a JSON number holds 53 bits only.
QString Number(std::uint64_t value) {
    // Example: an inode of 2^53 + 1 would come back through a double as 2^53. Written as the text
    // "9007199254740993", it comes back exact through Reader::Unsigned.
    return QString::number(value);
}

// The optional parts, downloadedFile and downloadValidator, are written only when set, and the
// reader treats their absence as unset.
QJsonObject TaskToJson(const Task& task) {
    QJsonObject object{
        {QStringLiteral("sourcePath"), Text(task.sourcePath)},
        {QStringLiteral("sourceUrl"), Text(task.sourceUrl)},
        {QStringLiteral("outputPath"), Text(task.outputPath)},
        {QStringLiteral("type"),
         QLatin1String(task.type == TaskType::kNetwork ? "network" : "local")},
        {QStringLiteral("reason"), Text(task.reason.Get())},
        {QStringLiteral("commandLine"), Text(task.commandLine)},
        {QStringLiteral("targetFormat"), Text(task.targetFormat)},
        {QStringLiteral("advanced"), OptionsToJson(task.advanced)},
    };
    // This is the reverse lookup of kStatusKeys. A status missing from the table writes no
    // "status" member, and ParseTaskList then rejects the whole list on reading.
    for (const auto& [status, key] : kStatusKeys) {
        if (status == task.status.Get()) {
            object.insert(QStringLiteral("status"), QLatin1String(key));
        }
    }
    // Device and inode go out as text through Number, so both keep all 64 bits.
    if (task.downloadedFile) {
        object.insert(QStringLiteral("downloadedFile"),
                      QJsonObject{{QStringLiteral("device"), Number(task.downloadedFile->device)},
                                  {QStringLiteral("inode"), Number(task.downloadedFile->inode)}});
    }
    // Left out when empty, so a list without partial downloads reads as before.
    if (!task.downloadValidator.Empty()) {
        object.insert(
            QStringLiteral("downloadValidator"),
            QJsonObject{
                {QStringLiteral("entityTag"), Text(task.downloadValidator.entityTag)},
                {QStringLiteral("lastModified"), Text(task.downloadValidator.lastModified)}});
    }
    return object;
}

// Reads the fields of tasks, keeping the first thing it found wrong. The file is read with
// RapidJSON rather than QJsonDocument: a list of ten thousand tasks is read before the window
// shows, and Qt's reader, with its conversions to UTF-16 and back, took most of the start.
class Reader {
public:
    // Stays empty while every field read so far was good, and holds the first failure's message
    // otherwise. One Reader serves all tasks of a parse. ParseTaskList stops at the first failing
    // task, so the error is empty whenever a task starts.
    std::string error;

    // A missing or non-text member records a failure and returns an empty text. The caller reads
    // on and the record still gets filled, but only the first message survives.
    std::string String(const rapidjson::Value& object, const char* key) {
        const auto member = object.FindMember(key);
        if (member == object.MemberEnd() || !member->value.IsString()) {
            Fail(std::string("\"") + key + "\" is missing or not a text");
            return {};
        }
        return std::string(member->value.GetString(), member->value.GetStringLength());
    }

    // Reads a number from a text member, as Number wrote it. The whole text must be decimal
    // digits: "12abc" stops early, "" fails, and "18446744073709551616" is out of range, so each
    // fails with this key. When the member was missing, String has already failed, and this second
    // message is dropped.
    std::uint64_t Unsigned(const rapidjson::Value& object, const char* key) {
        const std::string text = String(object, key);
        std::uint64_t value = 0;
        const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (text.empty() || problem != std::errc() || end != text.data() + text.size()) {
            Fail(std::string("\"") + key + "\" is not a number");
        }
        return value;
    }

    // Keeps only the first message, so the error names the earliest problem rather than one that
    // followed from it.
    void Fail(std::string why) {
        if (error.empty()) {
            error = std::move(why);
        }
    }
};

// Reads one task, and returns nothing when anything in it was wrong, with the reason left in
// reader.error. Most problems are recorded and reading goes on to the end of the record. A missing
// "advanced" object, or a "downloadedFile" or "downloadValidator" that is not an object, returns
// at once, because their members cannot be looked up.
std::optional<Task> TaskFromJson(const rapidjson::Value& object, Reader& reader) {
    if (!object.IsObject()) {
        reader.Fail("a task is not an object");
        return std::nullopt;
    }
    Task task;
    task.sourcePath = reader.String(object, "sourcePath");
    task.sourceUrl = reader.String(object, "sourceUrl");
    task.outputPath = reader.String(object, "outputPath");
    // Any type other than "network" or "local" fails. "local" leaves task.type as Task sets it by
    // default.
    const std::string type = reader.String(object, "type");
    if (type == "network") {
        task.type = TaskType::kNetwork;
    } else if (type != "local") {
        reader.Fail("unknown task type \"" + type + "\"");
    }
    // Matched against the file names in kStatusKeys, not against the texts shown on screen.
    const std::string status = reader.String(object, "status");
    bool known = false;
    for (const auto& [candidate, key] : kStatusKeys) {
        if (status == key) {
            known = true;
            // The run that moved it ended with the program.
            if (candidate == TaskStatus::kDownloading) {
                task.status = TaskStatus::kDownloadingStopped;
            } else if (candidate == TaskStatus::kEncoding) {
                task.status = TaskStatus::kEncodingStopped;
            } else {
                task.status = candidate;
            }
        }
    }
    if (!known) {
        reader.Fail("unknown task status \"" + status + "\"");
    }
    task.reason = reader.String(object, "reason");
    task.commandLine = reader.String(object, "commandLine");
    task.targetFormat = reader.String(object, "targetFormat");
    // Checked directly rather than through the Reader, because RapidJSON's member lookup needs an
    // object and its members are read from it next.
    const auto advancedMember = object.FindMember("advanced");
    if (advancedMember == object.MemberEnd() || !advancedMember->value.IsObject()) {
        reader.Fail("\"advanced\" is missing");
        return std::nullopt;
    }
    const rapidjson::Value& advanced = advancedMember->value;
    task.advanced.preset = reader.String(advanced, "preset");
    task.advanced.videoCodec = reader.String(advanced, "videoCodec");
    task.advanced.resolution = reader.String(advanced, "resolution");
    task.advanced.frameRate = reader.String(advanced, "frameRate");
    task.advanced.videoBitrate = reader.String(advanced, "videoBitrate");
    task.advanced.audioCodec = reader.String(advanced, "audioCodec");
    task.advanced.channels = reader.String(advanced, "channels");
    task.advanced.audioBitrate = reader.String(advanced, "audioBitrate");
    task.advanced.sampleRate = reader.String(advanced, "sampleRate");
    // Read as a double so that any JSON number form passes. Values below 0 or above 2^32 − 1 fail,
    // and the cast cuts a fraction such as 3.7 to 3.
    const auto mask = advanced.FindMember("optionMask");
    if (mask == advanced.MemberEnd() || !mask->value.IsNumber() || mask->value.GetDouble() < 0 ||
        mask->value.GetDouble() > 0xFFFFFFFF) {
        reader.Fail("\"optionMask\" is not a number");
    } else {
        task.advanced.optionMask = static_cast<std::uint32_t>(mask->value.GetDouble());
    }
    // Lists kept before the constant-quality formats came have no quality.
    if (advanced.HasMember("videoQuality")) {
        // Once present, the member must be text; otherwise String records the failure.
        task.advanced.videoQuality = reader.String(advanced, "videoQuality");
    }
    // Optional: when absent, downloadedFile stays unset. When present, it must be an object
    // holding both numbers as texts.
    if (const auto file = object.FindMember("downloadedFile"); file != object.MemberEnd()) {
        if (!file->value.IsObject()) {
            reader.Fail("\"downloadedFile\" is not an object");
            return std::nullopt;
        }
        task.downloadedFile = FileIdentity{reader.Unsigned(file->value, "device"),
                                           reader.Unsigned(file->value, "inode")};
    }
    // Optional in the same way. When present, both texts must be there, even if empty.
    if (const auto validator = object.FindMember("downloadValidator");
        validator != object.MemberEnd()) {
        if (!validator->value.IsObject()) {
            reader.Fail("\"downloadValidator\" is not an object");
            return std::nullopt;
        }
        task.downloadValidator.entityTag = reader.String(validator->value, "entityTag");
        task.downloadValidator.lastModified = reader.String(validator->value, "lastModified");
    }
    // The Reader's error may have come from any field above. One failure rejects this task, and
    // ParseTaskList then rejects the whole list.
    if (!reader.error.empty()) {
        return std::nullopt;
    }
    return task;
}

} // namespace

// Rows are written in list order, so row i of the saved list is row i again after loading.
QByteArray SerializeTaskList(const TaskList& tasks) {
    QJsonArray array;
    for (std::size_t row = 0; row < tasks.Count(); ++row) {
        array.append(TaskToJson(tasks.At(row)));
    }
    const QJsonObject root{{QStringLiteral("format"), QLatin1String(kFormatName)},
                           {QStringLiteral("version"), kFormatVersion},
                           {QStringLiteral("tasks"), array}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<std::vector<Task>> ParseTaskList(const QByteArray& data, std::string* error) {
    // Sets *error only when the caller gave a place for it.
    auto fail = [error](std::string why) -> std::optional<std::vector<Task>> {
        if (error) {
            *error = std::move(why);
        }
        return std::nullopt;
    };
    // Qt's check of the whole text at once is many times faster than the parser's, character by
    // character; the parser then works in place on a copy, without copying each text again.
    if (!QByteArrayView(data).isValidUtf8() || data.contains('\0')) {
        // A NUL byte is refused too. The in-place parse reads the copy as a NUL-terminated text,
        // so a NUL would end it early.
        return fail("not JSON: not UTF-8 text");
    }
    // The parser's 16-byte loads may reach up to 15 bytes past the text's end: those bytes are
    // the copy's own, zeroed.
    constexpr qsizetype kLoadWidth = 16;
    // The zeroed padding also supplies the NUL that ends the text for ParseInsitu.
    QByteArray text(data.size() + kLoadWidth, '\0');
    std::copy(data.constBegin(), data.constEnd(), text.begin());
    rapidjson::Document document;
    // ParseInsitu decodes texts inside the buffer, and the document's strings point into `text`.
    // Both live to the end of this function, and each Task copies what it keeps.
    document.ParseInsitu(text.data());
    if (document.HasParseError()) {
        // Example: "not JSON: <RapidJSON's English message> at byte 17", where the offset counts
        // bytes from the start of data.
        return fail(std::string("not JSON: ") +
                    rapidjson::GetParseError_En(document.GetParseError()) + " at byte " +
                    std::to_string(document.GetErrorOffset()));
    }
    if (!document.IsObject()) {
        return fail("not a task list");
    }
    const auto format = document.FindMember("format");
    if (format == document.MemberEnd() || !format->value.IsString() ||
        std::string_view(format->value.GetString(), format->value.GetStringLength()) !=
            kFormatName) {
        return fail("not a task list");
    }
    // A version written as 1.0 parses as a double, so IsInt rejects it too.
    const auto version = document.FindMember("version");
    if (version == document.MemberEnd() || !version->value.IsInt() ||
        version->value.GetInt() != kFormatVersion) {
        return fail("a task list of another version");
    }
    const auto array = document.FindMember("tasks");
    if (array == document.MemberEnd() || !array->value.IsArray()) {
        return fail("no tasks");
    }
    std::vector<Task> tasks;
    // Reserved to the array's length, so pushing the tasks never reallocates.
    tasks.reserve(array->value.Size());
    Reader reader;
    for (const rapidjson::Value& value : array->value.GetArray()) {
        std::optional<Task> task = TaskFromJson(value, reader);
        // The first bad task ends the parse, and any tasks already read are dropped.
        if (!task) {
            return fail(reader.error);
        }
        tasks.push_back(std::move(*task));
    }
    return tasks;
}

// Does not create the folder; Save makes it when it first writes.
QString DefaultTaskListPath(const QString& applicationName) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QLatin1Char('/') + applicationName + QStringLiteral("/tasks.json");
}

bool CTaskListFile::Save(const TaskList& tasks) const {
    // Creates any missing parent folders first, since QSaveFile cannot open in a folder that does
    // not exist. A failure here shows up as the open failing.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // The list names the user's files and addresses: no one else reads it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // QSaveFile remembers a failed write, and commit then returns false and leaves the old file in
    // place.
    file.write(SerializeTaskList(tasks));
    return file.commit();
}

CTaskListFile::LoadResult CTaskListFile::Load() const {
    LoadResult result;
    QFile file(path_);
    // No file at all means a first run: an empty list, no error, and nothing moved.
    if (!file.exists()) {
        return result;
    }
    std::optional<std::vector<Task>> tasks;
    if (file.open(QIODevice::ReadOnly)) {
        // Reads the whole file, and ParseTaskList writes its reason straight into result.error.
        tasks = ParseTaskList(file.readAll(), &result.error);
        file.close();
    } else {
        result.error = file.errorString().toStdString();
    }
    if (tasks) {
        result.tasks = std::move(*tasks);
        return result;
    }
    // The unreadable file is renamed to path.unreadable-<UTC stamp>. When that name is taken,
    // path.unreadable-2, -3 and so on are tried until one is free.
    QString aside = path_ + QStringLiteral(".unreadable-") +
                    QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 2; QFile::exists(aside); ++n) {
        aside = path_ + QStringLiteral(".unreadable-%1").arg(n);
    }
    // When the rename fails, movedAsideTo stays empty, which tells the caller that the file stayed
    // where it was.
    if (!QFile::rename(path_, aside)) {
        aside.clear();
    }
    result.movedAsideTo = aside;
    if (aside.isEmpty()) {
        result.error += " (and it could not be moved aside)";
    }
    // On every failure path, tasks is returned empty.
    return result;
}

} // namespace brelox
