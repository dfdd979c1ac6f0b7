/*
 * Takes one movie from creation to a completed or failed file and tells its inputs about each
 * change. The muxer does the file work and reports trouble by throwing, which becomes a Failed
 * status and an error text here. The mutex guards status, error and input list, and is released
 * before an input is called, since inputs ask for the status in turn.
 */
#include "AssetWriter.h"

#include "AssetWriterInput.h"
#include "FFmpegLogging.h"

#include <stdexcept>

std::optional<media::MovieContainer> AssetWriter::containerForFileType(const std::string& fileType)
{
    if (fileType == "com.apple.quicktime-movie")
        return media::MovieContainer::QuickTime;
    if (fileType == "public.mpeg-4")
        return media::MovieContainer::MPEG4;
    if (fileType == "com.apple.m4v-video")
        return media::MovieContainer::M4V;
    return std::nullopt;
}

std::shared_ptr<AssetWriter> AssetWriter::create(const std::string& path, const std::string& fileType)
{
    const auto container = containerForFileType(fileType);
    if (!container)
        throw std::runtime_error("AssetWriter: unknown file type " + fileType);
    limitFFmpegLoggingToWarnings();
    // The constructor is private, which rules out make_shared.
    return std::shared_ptr<AssetWriter>(new AssetWriter(path, *container));
}

AssetWriter::AssetWriter(const std::string& path, media::MovieContainer container)
    : m_path(path)
    , m_container(container)
    , m_muxer(path, container)
{
}

AssetWriter::Status AssetWriter::status() const
{
    std::lock_guard lock(m_mutex);
    return m_status;
}

std::string AssetWriter::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::shared_ptr<AssetWriterInput> AssetWriter::addInput(int stream)
{
    // The input owns the writer, while the writer keeps only a weak pointer, so they do not keep
    // each other alive.
    auto input = std::make_shared<AssetWriterInput>(shared_from_this(), stream);
    std::lock_guard lock(m_mutex);
    m_inputs.push_back(input);
    return input;
}

std::vector<std::shared_ptr<AssetWriterInput>> AssetWriter::liveInputs()
{
    std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<AssetWriterInput>> inputs;
    for (const auto& weak : m_inputs)
        if (auto input = weak.lock())
            inputs.push_back(std::move(input));
    return inputs;
}

void AssetWriter::setStatus(Status status)
{
    {
        std::lock_guard lock(m_mutex);
        m_status = status;
    }
    // Outside the lock, because liveInputs takes the same mutex.
    for (const auto& input : liveInputs())
        input->readinessChanged();
}

bool AssetWriter::startWriting()
{
    if (status() != Status::Unknown)
        return false;
    try {
        m_muxer.start();
    } catch (const std::exception& error) {
        fail(error.what());
        return false;
    }
    setStatus(Status::Writing);
    return true;
}

bool AssetWriter::finishWriting()
{
    if (status() != Status::Writing)
        return false;
    // Drains may still append packets, so this comes before the muxer finishes and while the
    // status is Writing.
    for (const auto& input : liveInputs())
        input->markAsFinished();
    // A drain's failed write has set Failed, which must not turn into Completed.
    if (status() != Status::Writing)
        return false;
    try {
        m_muxer.finish();
    } catch (const std::exception& error) {
        fail(error.what());
        return false;
    }
    setStatus(Status::Completed);
    return true;
}

void AssetWriter::fail(const std::string& error)
{
    {
        std::lock_guard lock(m_mutex);
        // The first error is kept, and stored before the status changes.
        if (m_error.empty())
            m_error = error;
    }
    setStatus(Status::Failed);
}
