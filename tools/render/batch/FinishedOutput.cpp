/*
 * Writes and checks the marker file a worker leaves beside its output, so that a rerun can skip
 * finished jobs. After a worker writes its output and a first marker, recordFinishedOutput reads
 * the audio back, adds its figures and the output's size and modification time, and rewrites the
 * marker through a PartialFile. Later, finishedOutput accepts the output only when that size and
 * time still match. It then returns the stored figures without reading the audio.
 */
#include "batch/FinishedOutput.h"

#include <nlohmann/json.hpp>

#include <filesystem>

#include "hosting/FileBytes.h"
#include "process/PartialFile.h"
#include "process/RenderError.h"

namespace render {

namespace {

// The figures are one short JSON object; anything longer is not ours.
constexpr std::size_t kMaxMarkerBytes = 1u << 20;

namespace fs = std::filesystem;
using nlohmann::json;

struct FileStamp {
    std::uintmax_t size;
    long long time;
};

std::optional<FileStamp> stampOf(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) return std::nullopt;
    const fs::file_time_type time = fs::last_write_time(path, error);
    if (error) return std::nullopt;
    // The time is the filesystem clock's raw tick count; it is only compared with itself, never
    // turned into a date.
    return FileStamp{size, static_cast<long long>(time.time_since_epoch().count())};
}

json readMarker(const std::string& markerPath) {
    const std::vector<unsigned char> bytes = hosting::readFileBytes(markerPath, "render's figures", kMaxMarkerBytes);
    const json marker = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!marker.is_object()) throw RenderError("the render's figures in '" + markerPath + "' cannot be read");
    return marker;
}

}  // namespace

std::optional<AudioSummary> finishedOutput(const std::string& outputPath, const std::string& markerPath) {
    const std::optional<FileStamp> stamp = stampOf(outputPath);
    if (!stamp) return std::nullopt;
    try {
        const json marker = readMarker(markerPath);
        // A marker without size or time yields null from value(), which equals no number, so a
        // marker that recordFinishedOutput never completed is rejected.
        if (marker.value("size", json()) != json(stamp->size) || marker.value("time", json()) != json(stamp->time))
            return std::nullopt;
        AudioSummary summary;
        summary.frames = marker.at("frames").get<std::int64_t>();
        summary.sampleRate = marker.at("sample_rate").get<int>();
        summary.peak = marker.at("peak").get<double>();
        summary.rms = marker.at("rms").get<double>();
        summary.sha256 = marker.at("sha256").get<std::string>();
        summary.clipped = marker.at("clipped").get<std::int64_t>();
        summary.faded = marker.at("faded").get<bool>();
        return summary;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

AudioSummary recordFinishedOutput(const std::string& outputPath, const std::string& markerPath) {
    json marker = readMarker(markerPath);
    // Peak, clipped and faded come from the worker's marker; the other figures are taken from the
    // audio file as written.
    AudioSummary summary = summariseAudioFile(outputPath);
    try {
        summary.peak = marker.at("peak").get<double>();
        summary.clipped = marker.at("clipped").get<std::int64_t>();
        summary.faded = marker.at("faded").get<bool>();
    } catch (const json::exception&) {
        throw RenderError("the render's figures in '" + markerPath + "' are incomplete");
    }
    // The stamp is taken after the audio is read back, so it matches the file those figures
    // describe.
    const std::optional<FileStamp> stamp = stampOf(outputPath);
    if (!stamp) throw RenderError("the output '" + outputPath + "' is gone");
    marker["frames"] = summary.frames;
    marker["sample_rate"] = summary.sampleRate;
    marker["rms"] = summary.rms;
    marker["sha256"] = summary.sha256;
    marker["size"] = stamp->size;
    marker["time"] = stamp->time;
    const std::string text = marker.dump() + "\n";
    // The marker is rewritten last, once the figures and the stamp are complete.
    PartialFile file(markerPath);
    file.write(std::vector<unsigned char>(text.begin(), text.end()));
    file.commit();
    return summary;
}

}  // namespace render
