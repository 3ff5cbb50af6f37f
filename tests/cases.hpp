// Pieces shared by the tables of cases in the tool tests.
#pragma once

#include "harness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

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

// What the running test made in the temporary folder, which the test's end
// removes, newest first so that a folder is emptied before it goes; what is
// made outside any test (a table built before the tests run) goes at the
// end of the run.
struct MadePaths : testing::EmptyTestEventListener {
	std::vector<std::string> in_test, outside;

	static void remove_all(std::vector<std::string> *paths)
	{
		for (auto path = paths->rbegin(); path != paths->rend(); ++path)
			std::remove(path->c_str());
		paths->clear();
	}
	void OnTestEnd(const testing::TestInfo &) override
	{
		remove_all(&in_test);
	}
	void OnTestProgramEnd(const testing::UnitTest &) override
	{
		remove_all(&outside);
	}
};

inline MadePaths *
made_paths()
{
	// gtest owns its listeners and deletes them at exit.
	static MadePaths *made = [] {
		auto *listener = new MadePaths;
		testing::UnitTest::GetInstance()->listeners().Append(listener);
		return listener;
	}();
	return made;
}

// Path, made by the caller, to be removed when the running test ends.
inline void
remove_when_done(const std::string &path)
{
	MadePaths *made = made_paths();
	bool in_test = testing::UnitTest::GetInstance()->current_test_info() != nullptr;
	(in_test ? made->in_test : made->outside).push_back(path);
}

// A new file under the test framework's temporary folder, holding text.
inline std::string
temp_file(const std::string &text)
{
	std::string path = testing::TempDir() + "tool-input-XXXXXX";
	int fd = mkstemp(path.data());
	EXPECT_GE(fd, 0);
	EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
	close(fd);
	remove_when_done(path);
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
