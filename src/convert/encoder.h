// The writer of one output format. The conversion job asks it what the decoder must produce,
// lets it adjust the decoding options, decodes, and hands it the decoded image once.
//
// Threads: a writer object belongs to one job and is used on that job's thread only; writers
// share no state, so several write at the same time.
#pragma once

#include <libheif/heif.h>

#include <memory>
#include <string>

#include "convert/job_reporter.h"
#include "convert/output_format.h"

class Encoder {
  public:
    virtual ~Encoder() = default;

    // libheif colour space the decoder is asked for.
    virtual heif_colorspace ColorspaceFor(bool hasAlpha) const = 0;
    // libheif chroma layout the decoder is asked for, given the handle's luma bit depth.
    virtual heif_chroma ChromaFor(bool hasAlpha, int lumaBits) const = 0;
    // May change the decoding options before decoding; by default nothing changes.
    virtual void PrepareDecodingOptions(const heif_image_handle* handle,
                                        heif_decoding_options* options) const;
    // Writes the whole file at `path`, replacing any earlier file there only once the new one is
    // complete. On failure it reports its reason, leaves no file behind and returns false. The
    // image may be changed in place; the caller releases handle and image.
    virtual bool WriteImage(const heif_image_handle* handle, heif_image* image,
                            const std::string& path) = 0;

    // Where the writer's lines go (as JobStream::kError); standard error unless set.
    void SetReporter(JobReporter reporter) { reporter_ = std::move(reporter); }

  protected:
    const JobReporter& Reporter() const { return reporter_; }
    void Report(const std::string& line) const { reporter_(JobStream::kError, line); }

  private:
    JobReporter reporter_ = ReportToStandardStreams;
};

// The writer of `format`; quality and keepExif matter to JPEG only (a quality out of range
// becomes the default).
std::unique_ptr<Encoder> EncoderFor(OutputFormat format, int quality, bool keepExif);
