// Pieces shared by the tables of cases in the tool tests.
#pragma once

#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>

// A run that should succeed: standard input in, the exact standard output.
struct ExactCase {
	const char *name;
	std::string input;
	std::string output;
};

inline void
PrintTo(const ExactCase &c, std::ostream *os)
{
	*os << c.name;
}

// A run that should fail: what is still written, the message, exit status 1.
struct FailureCase {
	const char *name;
	std::string input;
	std::string output;
	std::string message;
};

inline void
PrintTo(const FailureCase &c, std::ostream *os)
{
	*os << c.name;
}

// Names each instance of a table after its case.
struct CaseName {
	template <class Case> std::string operator()(const testing::TestParamInfo<Case> &info) const
	{
		return info.param.name;
	}
};

inline void
expect_exact(const Outcome &got, const ExactCase &want)
{
	EXPECT_EQ(got.out, want.output);
	EXPECT_EQ(got.err, "");
	EXPECT_EQ(got.status, 0);
}

inline void
expect_failure(const Outcome &got, const FailureCase &want)
{
	EXPECT_EQ(got.out, want.output);
	EXPECT_EQ(got.err, want.message);
	EXPECT_EQ(got.status, 1);
}

// A new file holding text, for the caller to unlink.
inline std::string
temp_file(const std::string &text)
{
	std::string path = testing::TempDir() + "tool-input-XXXXXX";
	int fd = mkstemp(path.data());
	EXPECT_GE(fd, 0);
	EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
	close(fd);
	return path;
}

// Where a long output first differs from the one wanted: the line and its
// number, short enough for a message (gtest's diff of megabytes takes hours).
inline testing::AssertionResult
same_text(const std::string &got, const std::string &want)
{
	if (got == want)
		return testing::AssertionSuccess();
	size_t at = 0;
	while (at < got.size() && at < want.size() && got[at] == want[at])
		at++;
	size_t line_start = want.rfind('\n', at == 0 ? 0 : at - 1);
	line_start = line_start == std::string::npos || at == 0 ? 0 : line_start + 1;
	long line = std::count(want.begin(), want.begin() + line_start, '\n') + 1;
	auto line_of = [line_start](const std::string &text) {
		return text.substr(line_start, text.find('\n', line_start) - line_start)
		    .substr(0, 200);
	};
	return testing::AssertionFailure()
	       << "the outputs (" << got.size() << " and " << want.size()
	       << " bytes) differ at line " << line << ":\n  got:  " << line_of(got)
	       << "\n  want: " << line_of(want);
}
