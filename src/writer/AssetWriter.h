#pragma once

#include "MovieMuxer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class AssetWriterInput;

// Writes one movie file of a named file type: the inputs of its tracks feed
// a muxer, which writes the file between startWriting and finishWriting.
class AssetWriter : public std::enable_shared_from_this<AssetWriter> {
public:
    enum class Status { Unknown = 0, Writing = 1, Completed = 2, Failed = 3 };

    // File types by their identifiers: "com.apple.quicktime-movie",
    // "public.mpeg-4" and "com.apple.m4v-video".
    static std::optional<media::MovieContainer> containerForFileType(const std::string& fileType);
    // Throws std::runtime_error for a file type it does not write.
    static std::shared_ptr<AssetWriter> create(const std::string& path, const std::string& fileType);

    const std::string& outputPath() const { return m_path; }
    media::MovieContainer container() const { return m_container; }
    Status status() const;
    std::string error() const;

    // Streams and inputs are added before startWriting.
    media::MovieMuxer& muxer() { return m_muxer; }
    std::shared_ptr<AssetWriterInput> addInput(int stream);

    bool startWriting();
    // Drains every input, then writes the movie's index. False when the
    // writer was not writing or the file could not be completed.
    bool finishWriting();
    void fail(const std::string& error);

private:
    AssetWriter(const std::string& path, media::MovieContainer container);
    void setStatus(Status status);
    std::vector<std::shared_ptr<AssetWriterInput>> liveInputs();

    std::string m_path;
    media::MovieContainer m_container;
    media::MovieMuxer m_muxer;
    mutable std::mutex m_mutex;
    Status m_status = Status::Unknown;
    std::string m_error;
    std::vector<std::weak_ptr<AssetWriterInput>> m_inputs;
};
