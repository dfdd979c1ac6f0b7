#include "SymbolStatistics.h"

#include "Converters.h"
#include "QvxDCT4x4.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <stdexcept>

namespace {

struct SettingsDeleter {
    void operator()(QvxDCT4x4Settings* s) const { deleteQvxDCT4x4Settings(s); }
};

}

void SymbolStatistics::addCaptures(const std::vector<std::string>& paths, int frameStep)
{
    for (const std::string& path : paths) {
        AVFormatContext* input = nullptr;
        if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
            throw std::runtime_error("cannot open " + path);
        avformat_find_stream_info(input, nullptr);
        const int stream = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        const AVCodec* codec = avcodec_find_decoder(input->streams[stream]->codecpar->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, input->streams[stream]->codecpar);
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        SwsContext* scaler = nullptr;
        std::vector<uint8_t> bgra;
        int index = 0;
        while (av_read_frame(input, packet) >= 0) {
            if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) >= 0)
                while (avcodec_receive_frame(decoder, frame) >= 0) {
                    if (index++ % frameStep != 0)
                        continue;
                    scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                                  frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                                                  nullptr, nullptr);
                    int rowBytes = frame->width * 4;
                    bgra.assign(size_t(rowBytes) * size_t(frame->height), 0);
                    uint8_t* planes[1] = {bgra.data()};
                    sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, planes, &rowBytes);
                    addFrame(bgra.data(), frame->width, frame->height, rowBytes);
                }
            av_packet_unref(packet);
        }
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&input);
    }
}

void SymbolStatistics::addFrame(const uint8_t* bgra, int width, int height, int rowBytes)
{
    YUVBlock16x8 block;
    for (int y = 0; y + 8 <= height; y += 8)
        for (int x = 0; x + 16 <= width; x += 16) {
            BGRAtoYUV16x8(bgra + y * rowBytes + x * 4, rowBytes, &block);
            addPlane(block.Y);
            addPlane(block.U);
            addPlane(block.V);
        }
}

// Counts the symbols a plane would be coded with, unless it codes as flat
// (no AC coefficient anywhere and one DC), which carries no AC symbols.
void SymbolStatistics::addPlane(const uint8_t* plane)
{
    static const std::array<std::unique_ptr<QvxDCT4x4Settings, SettingsDeleter>, 15> settings = [] {
        std::array<std::unique_ptr<QvxDCT4x4Settings, SettingsDeleter>, 15> all;
        for (int q = 2; q <= 14; ++q)
            all[size_t(q)].reset(createQvxDCT4x4Settings(q));
        return all;
    }();
    int32_t transformed[8][16];
    for (int s = 0; s < 8; ++s)
        dct_8s_32s_C(plane + (s / 4) * 64 + (s % 4) * 4, transformed[s]);
    for (int q = 2; q <= 14; ++q) {
        std::vector<int> symbols;
        int32_t firstDC = -1;
        bool sameDC = true;
        for (const auto& coefficients : transformed) {
            const int32_t dc = quantizeCoefficient(coefficients[0], 0, 0, settings[size_t(q)].get());
            sameDC = sameDC && (firstDC < 0 || dc == firstDC);
            firstDC = firstDC < 0 ? dc : firstDC;
            int run = 0;
            for (int p = 1; p < 16; ++p) {
                const auto [v, h] = kScanOrder[p];
                const int32_t level = quantizeCoefficient(coefficients[4 * h + v], v, h, settings[size_t(q)].get());
                if (level == 0) {
                    ++run;
                    continue;
                }
                symbols.push_back((level & 0xFF) * 16 + run);
                run = 0;
            }
        }
        if (symbols.empty() && sameDC)
            continue;
        for (int symbol : symbols)
            ++m_histograms[size_t(q)][size_t(symbol)];
    }
}
