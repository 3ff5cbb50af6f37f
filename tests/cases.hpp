// Pieces shared by the tables of cases in the tool tests.
#pragma once

#include "harness.hpp"

#include <gtest/gtest.h>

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
