/*
 * Parses a decrypted version file: five header lines, then package blocks. Each block is a line
 * with hash, URL and optional size, then its file lines, closed by an empty line. Text is cut into
 * lines at CR and block headers into fields at blanks. Each package is numbered in file order and
 * sorted into needed or installed when its block closes.
 */
#include "tools/updater/VersionFile.h"

#include <charconv>
#include <optional>

namespace {

constexpr std::string_view kMagic = "MagicVersionFile";

// Cuts at every CR; one LF right after a CR is dropped from the next line. Runs of CRs give no
// empty lines, so an empty line is written CR LF.
std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    size_t at = 0;
    bool afterCr = false;
    while (at < text.size()) {
        if (text[at] == '\r') {
            ++at;
            afterCr = true;
            continue;
        }
        // Traced: "a\r\n\r\nb" gives "a", "" and "b".
        const size_t end = std::min(text.find('\r', at), text.size());
        std::string_view line = text.substr(at, end - at);
        if (afterCr && !line.empty() && line.front() == '\n')
            line.remove_prefix(1);
        lines.push_back(line);
        at = end;
    }
    return lines;
}

// Fields separated by runs of blanks.
std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        const size_t end = std::min(line.find(' ', at), line.size());
        fields.push_back(line.substr(at, end - at));
        at = end;
    }
    return fields;
}

// The leading decimal digits; none when there are none or they do not fit 32 bits.
std::optional<int32_t> LeadingNumber(std::string_view text)
{
    int32_t value = 0;
    // from_chars stops at the first non-digit, so "12abc" gives 12; a value beyond 32 bits gives
    // none.
    const auto [end, result] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

} // namespace

VersionFile VersionFile::Parse(std::string_view text)
{
    VersionFile file;
    text = text.substr(0, text.find('\0'));
    const std::vector<std::string_view> lines = SplitLines(text);
    const auto fail = [&file](const char* reason, size_t line) {
        file.error = true;
        file.errorText = L"Bad VersionFile! (";
        for (const char* p = reason; *p; ++p)
            file.errorText += static_cast<wchar_t>(*p);
        file.errorText += L") line " + std::to_wstring(line);
        return file;
    };

    std::optional<Paket> open;
    int32_t nextIndex = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (i == 0) {
            if (line != kMagic)
                return fail("no magic", 0);
        } else if (i == 1) {
            const size_t blank = line.find(' ');
            if (blank == std::string_view::npos || blank == 0)
                return fail("no space", 1);
            const std::string_view url = line.substr(blank + 1);
            const size_t slash = url.rfind('/');
            if (slash == std::string_view::npos)
                return fail("no slash", 1);
            file.updaterHash = String(line.substr(0, blank));
            file.updaterUrl = String(url);
            file.updaterFileName = String(url.substr(slash + 1));
        } else if (i == 2) {
            // Requiring a digit first keeps from_chars from accepting a leading minus sign.
            if (line.empty() || line[0] < '0' || line[0] > '9')
                return fail("update number", 2);
            const auto number = LeadingNumber(line);
            if (!number)
                return fail("update number", 2);
            file.updateNumber = *number;
        } else if (i == 3) {
            file.previousFile = String(line);
        } else if (i == 4) {
            // Left empty by the writer.
        } else if (line.empty()) {
            // Empty lines outside a block are skipped. Inside one, they classify it by comparing
            // its stated hash with the hex SHA-256 of the local files' hash.
            if (open) {
                const bool matches = open->hash == Sha256Hex(open->ComputeLocalHash());
                (matches ? file.installed : file.needed).push_back(std::move(*open));
                open.reset();
            }
        } else if (open) {
            open->AddFile(line);
        } else {
            const std::vector<std::string_view> fields = SplitFields(line);
            if (fields.empty())
                return fail("no paket hash", i);
            if (fields.size() < 2)
                return fail("no paket url", i);
            // A missing or non-numeric size becomes 0; fields after the third are ignored.
            const int32_t size = fields.size() > 2 ? LeadingNumber(fields[2]).value_or(0) : 0;
            // nextIndex counts across both lists, so index 0 is the file's first package.
            open.emplace(String(fields[0]), String(fields[1]), size, nextIndex++);
        }
    }
    if (lines.size() < 5)
        return fail("short file", lines.size());
    if (open)
        return fail("end of file", lines.size());
    return file;
}
