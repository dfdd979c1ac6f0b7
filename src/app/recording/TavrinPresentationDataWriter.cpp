/*
 * Passes each slide on to the table of contents writer and saves after every one, so no closing
 * call is needed.
 */
#include "TavrinPresentationDataWriter.h"

#include "TocWriter.h"

TavrinPresentationDataWriter::TavrinPresentationDataWriter(std::unique_ptr<TocWriter> tocWriter)
    : m_tocWriter(std::move(tocWriter))
{
}

TavrinPresentationDataWriter::~TavrinPresentationDataWriter() = default;

void TavrinPresentationDataWriter::addInput(QVXCapture::PresentationDataPoller*)
{
}

void TavrinPresentationDataWriter::event(QVXCapture::PresentationDataPoller*,
                                         const QVXCapture::Buffer<QVXCapture::SlideInfo>& slide)
{
    // The writer may be null; slides are then ignored without an error.
    if (!m_tocWriter)
        return;
    m_tocWriter->addSlideTitle(QString::fromStdString(slide.info.title), slide.timeInSeconds,
                               QString::fromStdString(slide.info.body), QString::fromStdString(slide.info.notes),
                               slide.info.number);
    m_tocWriter->save();
}
