// The models' reading of whitespace-separated decimal integers, as "%d"
// reads them: white space, an optional sign, at least one digit, and no
// more than that. Written from the documented rules, over the whole text at
// once, with none of the tools' buffering.
#pragma once

#include <string>
#include <vector>

namespace model
{

enum class Read { number, not_a_number, at_end };

struct Token {
	Read kind;
	long long value;  // saturated: past the 32-bit range it only says so
	std::string text; // sign and digits as written
	size_t end;       // just past the token, or where the read stopped
};

inline bool
is_space(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

inline bool
is_digit(char c)
{
	return c >= '0' && c <= '9';
}

// Reads the next integer from `at`.  A read that finds none consumes
// nothing: its `end` is `at` itself.
inline Token
read_int(const std::string &text, size_t at)
{
	size_t start = at;
	while (start < text.size() && is_space(text[start]))
		start++;
	if (start == text.size())
		return {Read::at_end, 0, "", at};
	size_t digits = start + (text[start] == '-' || text[start] == '+');
	if (digits == text.size() || !is_digit(text[digits]))
		return {Read::not_a_number, 0, "", at};
	size_t end = digits;
	long long magnitude = 0;
	while (end < text.size() && is_digit(text[end])) {
		magnitude = magnitude * 10 + (text[end] - '0');
		if (magnitude > 10000000000LL)
			magnitude = 10000000000LL;
		end++;
	}
	long long value = text[start] == '-' ? -magnitude : magnitude;
	return {Read::number, value, text.substr(start, end - start), end};
}

inline bool
fits_int(long long value)
{
	return value >= -2147483648LL && value <= 2147483647LL;
}

// A token as the messages quote it: past 40 characters, its first 37 and "...".
inline std::string
quoted(const std::string &token)
{
	return token.size() > 40 ? token.substr(0, 37) + "..." : token;
}

// Text quoted in a message: printable ASCII as it is, other bytes escaped
// (a NUL as \0, or \x00 where a digit follows), past 40 bytes shortened.
inline std::string
shown(const std::string &text)
{
	std::string kept = text.size() > 40 ? text.substr(0, 37) : text;
	std::string out;
	for (size_t i = 0; i < kept.size(); i++) {
		unsigned char c = kept[i];
		char escaped[8];
		if (c >= ' ' && c <= '~') {
			out += static_cast<char>(c);
		} else if (c == 0 &&
		           !(i + 1 < kept.size() && kept[i + 1] >= '0' && kept[i + 1] <= '7')) {
			out += "\\0";
		} else {
			snprintf(escaped, sizeof escaped, "\\x%02x", c);
			out += escaped;
		}
	}
	return text.size() > 40 ? out + "..." : out;
}

// The cases of program's input, read as program reads them.
struct Case {
	int n;
	int v[5], r[5];
};

struct Cases {
	std::vector<Case> cases;
	std::string error; // the message for the case that cannot be read, if any
	size_t used;       // just past the last number used
	bool ended_at_end; // the run ended where the input did
};

inline Cases
read_cases(const std::string &text)
{
	Cases got{{}, "", 0, false};
	size_t at = 0;
	for (long long case_no = 1;; case_no++) {
		Token count = read_int(text, at);
		if (count.kind != Read::number) {
			got.ended_at_end = count.kind == Read::at_end;
			got.used = at;
			return got;
		}
		at = count.end;
		std::string which = "case " + std::to_string(case_no);
		if (!fits_int(count.value)) {
			got.error = which + ": count " + quoted(count.text) +
			            " is outside the 32-bit range";
			return got;
		}
		if (count.value > 5) {
			got.error = which + ": count " + quoted(count.text) +
			            " is more than the 5 points a case can hold";
			return got;
		}
		if (count.value == 0) {
			got.used = at;
			return got;
		}
		Case one{static_cast<int>(count.value), {}, {}};
		for (int i = 0; i < one.n; i++) {
			for (int k = 0; k < 2; k++) {
				const char *what = k == 0 ? "input" : "output";
				Token value = read_int(text, at);
				std::string pair;
				if (value.kind != Read::number || !fits_int(value.value))
					pair = which + ", pair " + std::to_string(i + 1) + " of " +
					       std::to_string(one.n) + ": ";
				if (value.kind == Read::at_end) {
					got.error =
					    pair + "the input ends before the " + what + " value";
					return got;
				}
				if (value.kind == Read::not_a_number) {
					got.error = pair + "the " + what + " value is not a number";
					return got;
				}
				if (!fits_int(value.value)) {
					got.error = pair + what + " value " + quoted(value.text) +
					            " is outside the 32-bit range";
					return got;
				}
				at = value.end;
				(k == 0 ? one.v : one.r)[i] = static_cast<int>(value.value);
			}
		}
		got.cases.push_back(one);
	}
}

} // namespace model
