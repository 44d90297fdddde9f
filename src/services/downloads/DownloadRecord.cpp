/*
 * Stores and reads the resume data of a stopped download as lines of text, and applies the rules
 * for a record's state, progress and transfer. Decoding is strict: one unexpected line rejects the
 * whole text. A record passes the changes of its shown fields on to one signal, and both finishing
 * and destruction release the transfer.
 */
#include "services/downloads/DownloadRecord.hpp"

#include "foundation/WrittenAddress.hpp"
#include "services/downloads/ResumeTransfer.hpp"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace norvale {

namespace {

constexpr std::string_view resumeFormatLine = "norvale-download-resume 1";

// Read as it was written, so that resume data an earlier build stored goes
// on loading; its escapes must decode.
bool isWebAddress(const std::string& address) {
    // Besides the scheme and a non-empty host, an address that carries user information is
    // refused.
    const auto uri = WrittenAddress::read(address, WrittenAddress::Escapes::decoded);
    return uri && (uri->scheme == "http" || uri->scheme == "https") && uri->host && !uri->host->empty() &&
           !uri->userInfo;
}

// decode() has already split at "\n", so there this catches empty values and a stray "\r".
bool isSingleLine(std::string_view value) {
    return !value.empty() && value.find_first_of("\r\n") == std::string_view::npos;
}

}  // namespace

std::string DownloadResumeData::encode() const {
    std::string out(resumeFormatLine);
    // The line break after each field is required, the last one included: decode() refuses text
    // that ends without it.
    out += "\naddress " + address + "\n";
    if (entityTag) out += "entity-tag " + *entityTag + "\n";
    if (lastModified) out += "last-modified " + *lastModified + "\n";
    return out;
}

std::optional<DownloadResumeData> DownloadResumeData::decode(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find('\n');
        if (end == std::string_view::npos) return std::nullopt;  // the last line ends too
        lines.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end + 1);
    }
    if (lines.empty() || lines.front() != resumeFormatLine) return std::nullopt;
    DownloadResumeData data;
    bool haveAddress = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        // Only the first space separates, so values may contain more: entity-tag W/"a b" gives the
        // value W/"a b".
        const auto space = lines[i].find(' ');
        if (space == std::string_view::npos) return std::nullopt;
        const std::string_view key = lines[i].substr(0, space);
        const std::string value(lines[i].substr(space + 1));
        if (!isSingleLine(value)) return std::nullopt;
        if (key == "address" && !haveAddress) {
            data.address = value;
            haveAddress = true;
        } else if (key == "entity-tag" && !data.entityTag) {
            data.entityTag = value;
        } else if (key == "last-modified" && !data.lastModified) {
            data.lastModified = value;
        } else {
            // Unknown keys end here, and so does a repeated key, since each branch above accepts
            // its field once.
            return std::nullopt;
        }
    }
    // One validator is enough, but without any the server could not tell whether its file still
    // matches the bytes received.
    if (!haveAddress || !isWebAddress(data.address) || (!data.entityTag && !data.lastModified)) return std::nullopt;
    return data;
}

DownloadRecord::DownloadRecord(std::string filename, std::optional<std::string> sourceURL, Uuid id)
    : id_(id), filename_(std::move(filename)), sourceURL_(std::move(sourceURL)) {
    // Capturing this is fine because the signals are members and end with the record, which cannot
    // be copied.
    for (auto* signal : {&filename_.changed(), &sourceURL_.changed(), &destination_.changed(), &fraction_.changed(),
                         &state_.changed()})
        signal->connect([this] { changed_.emit(); });
}

DownloadRecord::~DownloadRecord() { releaseTransfer(); }

bool DownloadRecord::canResume() const {
    return resumeData_ && (state().is(State::Kind::cancelled) || state().is(State::Kind::failed));
}

bool DownloadRecord::canRetry() const {
    return (state().is(State::Kind::cancelled) || state().is(State::Kind::failed)) && retryable_ && sourceURL() &&
           isWebAddress(*sourceURL());
}

void DownloadRecord::updateFraction(double value) {
    // Progress arriving after the download stopped is ignored, and so is NaN, which clamp cannot
    // order.
    if (!state().is(State::Kind::running) || std::isnan(value)) return;
    fraction_ = std::clamp(value, 0.0, 1.0);
}

void DownloadRecord::markFinished() {
    resumeData_.reset();
    state_ = State::finished();
    // Assigned directly because updateFraction() ignores values once the state is no longer
    // running.
    fraction_ = 1.0;
    releaseTransfer();
}

void DownloadRecord::releaseTransfer() {
    if (download_) {
        // Handlers must go before the reference does: the download may live on elsewhere and would
        // still call into this record.
        for (gulong handler : downloadHandlers_) g_signal_handler_disconnect(download_.get(), handler);
        download_.reset();
    }
    downloadHandlers_.clear();
    // Destroying the transfer also cancels it.
    resumeTransfer_.reset();
    if (startingResume_) {
        g_cancellable_cancel(startingResume_.get());
        startingResume_.reset();
    }
    capturedResume_.reset();
    cancelRequested_ = false;
}

}  // namespace norvale
