/*
 * Presents one finished program or zero operation in two ways: as a single JSON object for
 * scripts, and as sentences for a person. The functions only read the result, so they can be
 * called in any order. The JSON carries the English reason, while the sentences are in the user's
 * language.
 */
#include "cli/CliResult.h"

#include "cli/CliOutput.h"
#include "common/Texts.h"

#include <nlohmann/json.hpp>

namespace
{
// An absent text becomes the bare word null, which a JSON reader can tell from a quoted text that
// happens to read "null".
std::string StringOrNull(const std::optional<std::string>& text)
{
    return text ? JsonString(*text) : "null";
}

std::string NumberOrNull(const std::optional<std::uint32_t>& number)
{
    return number ? nlohmann::json(*number).dump() : "null";
}
} // namespace

// The first six keys are always written; the others depend on the kind of run. A key that applies
// but has no value is null, and one that does not apply is left out. So a plain run with attempt 2
// ends in "attempt": 2 without unit, socket or batch, while a station run without an attempt
// number still shows "attempt": null.
std::string OperationJson(const OperationResult& result)
{
    // Each value written by nlohmann; the keys in this order, with a space after ':' and ','.
    return std::string(R"({"outcome": )") + JsonString(OutcomeName(result.outcome)) +
           R"(, "port": )" + JsonString(result.port) + R"(, "bytes": )" +
           JsonString(HexBytes(result.bytes)) + R"(, "sent": )" +
           nlohmann::json(result.sent).dump() + R"(, "error": )" +
           (result.error ? JsonString(*result.error) : "null") + R"(, "exit_code": )" +
           nlohmann::json(result.exitCode).dump() +
           (result.stationKeys ? R"(, "unit": )" + StringOrNull(result.unit) : std::string()) +
           (result.socketKey || result.stationKeys ? R"(, "socket": )" + StringOrNull(result.socket)
                                                   : std::string()) +
           (result.stationKeys ? R"(, "batch": )" + NumberOrNull(result.batch) : std::string()) +
           (result.stationKeys || result.attempt ? R"(, "attempt": )" + NumberOrNull(result.attempt)
                                                 : std::string()) +
           "}\n";
}

// Falls back to the English error when no separate translation was stored, and to an empty text
// when there is no error either.
std::string ToldOf(const OperationResult& result)
{
    return result.told.empty() ? result.error.value_or("") : result.told;
}

std::string SentNote(const OperationResult& result, bool program)
{
    const std::size_t total = result.bytes.size();
    if (result.sent == 0 || total == 0)
        return TextIn(TextLanguage::User, program ? N_("the sensor was not programmed")
                                                  : N_("the zero command was not sent"));
    const std::string bytes = HexBytes(result.bytes);
    // Bytes accepted by the port decide the wording, not the outcome: 5 of 5 says WAS even if the
    // operation failed later, and 2 of 5 falls through to the partial message.
    if (result.sent >= total)
        // TRANSLATORS: %1$s are the bytes ("40 F2 02 58 00"), %2$s the port. WAS stands out.
        return TextIn(TextLanguage::User,
                      program ? N_("the sensor WAS programmed: %1$s went to %2$s")
                              : N_("the zero command WAS sent: %1$s went to %2$s"),
                      {bytes, result.port});
    // TRANSLATORS: "2 of the 5 bytes of 40 F2 02 58 00 went to /dev/ttyUSB0".
    return TextIn(TextLanguage::User,
                  program ? N_("the sensor may be partly programmed: %1$s of the %2$s bytes of "
                               "%3$s went to %4$s")
                          : N_("the zero command was partly sent: %1$s of the %2$s bytes of %3$s "
                               "went to %4$s"),
                  {std::to_string(result.sent), std::to_string(total), bytes, result.port});
}
