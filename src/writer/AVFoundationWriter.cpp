/*
 * Owns the writing of one movie file: it clears the path, creates the asset writer, makes tracks
 * on it, then starts and finishes it. If creation throws, the object still exists but without an
 * asset writer, and the other methods account for that: status is Failed, error gives the stored
 * reason, video tracks come back null, and start and finish do nothing.
 */
#include "AVFoundationWriter.h"

#include "AVFoundationAudioTrack.h"
#include "AVFoundationPassthroughVideoTrack.h"
#include "AVFoundationVideoTrack.h"
#include "AssetWriter.h"

#include <cstdio>
#include <filesystem>
#include <thread>

AVFoundationWriter::AVFoundationWriter(const std::string& path, const std::string& fileType)
    : m_path(path)
{
    // A file or an empty folder goes; a folder with content stays, and
    // starting then fails, rather than a mistyped path costing a whole tree.
    std::error_code ignored;
    // This overload reports through the error code instead of throwing, so a failed removal does
    // not stop the constructor.
    std::filesystem::remove(path, ignored);
    try {
        m_assetWriter = AssetWriter::create(path, fileType);
    } catch (const std::exception& error) {
        m_creationError = error.what();
    }
}

AVFoundationWriter::~AVFoundationWriter() = default;

std::string AVFoundationWriter::outputURL() const
{
    return m_path;
}

std::string AVFoundationWriter::error() const
{
    return m_assetWriter ? m_assetWriter->error() : m_creationError;
}

AVFoundationWriter::Status AVFoundationWriter::status() const
{
    // The cast carries the number over unchanged, so both Status enums must keep matching values.
    return m_assetWriter ? Status(m_assetWriter->status()) : Status::Failed;
}

std::unique_ptr<AVFoundationVideoTrack> AVFoundationWriter::createVideoTrack(const std::string& codecType,
                                                                             double width, double height,
                                                                             uint32_t pixelFormat,
                                                                             std::optional<int64_t> bitRateInKbps)
{
    // The asset writer may be null here; the track's create checks for that.
    return AVFoundationVideoTrack::create(m_assetWriter, codecType, width, height, pixelFormat, bitRateInKbps);
}

std::unique_ptr<AVFoundationPassthroughVideoTrack> AVFoundationWriter::createPassthroughVideoTrack(double width,
                                                                                                  double height)
{
    return AVFoundationPassthroughVideoTrack::create(m_assetWriter, width, height);
}

std::unique_ptr<AVFoundationAudioTrack> AVFoundationWriter::createAudioTrack(uint32_t formatID)
{
    return AVFoundationAudioTrack::create(m_assetWriter, formatID);
}

void AVFoundationWriter::start()
{
    if (m_assetWriter)
        m_assetWriter->startWriting();
}

void AVFoundationWriter::finishWritingOnBackgroundThreadAndWait()
{
    if (!m_assetWriter)
        return;
    // The job holds its own reference to the asset writer. Checking for Writing first means that a
    // movie never started, or already finished, is left alone.
    std::thread job([writer = m_assetWriter] {
        if (writer->status() == AssetWriter::Status::Writing && !writer->finishWriting())
            std::fprintf(stderr, "error calling finishWriting: %s\n", writer->error().c_str());
    });
    // The caller blocks until the job ends, so status and error reflect the outcome once finish
    // returns.
    job.join();
}

void AVFoundationWriter::finish()
{
    finishWritingOnBackgroundThreadAndWait();
}
