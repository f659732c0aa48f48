/*
 * Checks a RenderRequest's numbers against the limits in its header and throws RenderError naming
 * the field as nameOf spells it. The checks run in a fixed order, and the first failure ends the
 * check.
 */
#include "flow/RenderRequest.h"

#include <cmath>

#include "process/RenderError.h"

namespace render {

namespace {

void checkNumber(double value, NumberLimit limit, const std::string& name) {
    // NaN fails every comparison, so the range test below would let it through; it is caught here
    // first.
    if (std::isnan(value)) throw RenderError(name + ": " + numberText(value) + " is not a number");
    if (value < limit.low || value > limit.high)
        throw RenderError(name + ": " + numberText(value) + " lies outside " + numberText(limit.low) + " to " +
                          numberText(limit.high));
}

}  // namespace

void checkRequest(const RenderRequest& request, std::string (*nameOf)(RequestField)) {
    const RenderSettings& render = request.render;
    checkNumber(render.sampleRate, kRateLimit, nameOf(RequestField::Rate));
    // The range check just above guarantees floor sees a finite number; 44100.5 fails here.
    if (render.sampleRate != std::floor(render.sampleRate))
        throw RenderError(nameOf(RequestField::Rate) + ": " + numberText(render.sampleRate) + " is not a whole number");
    checkNumber(render.blockSize, kBlockLimit, nameOf(RequestField::Block));
    checkNumber(render.maxTailSeconds, kTailLimit, nameOf(RequestField::Tail));
    checkNumber(render.prerollSeconds, kPrerollLimit, nameOf(RequestField::Preroll));
    checkNumber(request.tempo, kTempoLimit, nameOf(RequestField::Tempo));
    checkNumber(request.maxLengthSeconds, kMaxLengthLimit, nameOf(RequestField::MaxLength));
    if (request.gainDecibels) checkNumber(*request.gainDecibels, kGainLimit, nameOf(RequestField::Gain));
    if (request.normalizeDecibels)
        checkNumber(*request.normalizeDecibels, kNormalizeLimit, nameOf(RequestField::Normalize));
    // Each value is range-checked on its own first, so an out-of-range value is reported before
    // the conflict between the two.
    if (request.gainDecibels && request.normalizeDecibels)
        throw RenderError(nameOf(RequestField::Gain) + " and " + nameOf(RequestField::Normalize) +
                          " exclude each other: give one of them");
}

}  // namespace render
