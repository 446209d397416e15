// How much memory a conversion job needs at its peak, estimated before it starts from the
// file's header, and how much all running jobs may take together. The task queue uses both to
// keep large pictures from running out of memory side by side.
//
// Threads: plain functions; EstimateConversionPeakBytes reads the file's header.
#pragma once

#include <cstdint>
#include <string>

// What a job is assumed to need when its header cannot be read (its job then fails early).
constexpr std::uint64_t kUnknownJobPeakBytes = std::uint64_t{64} * 1024 * 1024;

// Half the machine's physical memory, at least 1 GiB.
std::uint64_t DefaultConversionMemoryBudget();

// The decoded picture several times over, as libheif decodes it into planes and converts it to
// what the writer takes, plus the writer's buffers: canvas pixels (the primary image's grid or
// overlay canvas, else its ispe) x bytes per pixel at its bit depth, plus a fixed allowance.
std::uint64_t EstimateConversionPeakBytes(const std::string& inputPath, const std::string& format);
