// The one table of what the library's results mean covers every result, and
// the sorts the window decides by follow from it.
#include "binding/result_meaning.h"

#include "TRK7700_DLL.h"

#include <gtest/gtest.h>

using namespace trk7700::client;

namespace {

TEST(ResultMeaningTest, EveryResultHasItsMeaning)
{
// The macro expands once per row of TRK7700_RESULT_TABLE, so any result added to that table
// without a meaning fails here, and the message names its enumerator as text.
#define TRK_EXPECT_MEANING(value, name) EXPECT_NE(resultMeaning(value), ResultMeaning::unknown) << #name;
    TRK7700_RESULT_TABLE(TRK_EXPECT_MEANING)
#undef TRK_EXPECT_MEANING
    EXPECT_EQ(resultMeaning(0), ResultMeaning::unknown);
    // Neither 0 nor 40 is in the table, so both must fall back to unknown rather than take the
    // meaning of a neighbouring value.
    EXPECT_EQ(resultMeaning(40), ResultMeaning::unknown);
}

TEST(ResultMeaningTest, SortsTheWindowDecidesBy)
{
    // Each row states all three sorts for one result, because the sorts may overlap:
    // return_pc_not_enough_memory is both an image-check failure and told by name, while the last
    // two rows belong to none.
    struct Case {
        int32_t result;
        bool noAnswer, imageCheckFailure, toldByName;
    } cases[] = {
        {return_device_time_out, true, false, false},
        {return_device_information_no_answer, true, false, false},
        {return_read_gps_utc_time_invalid, true, false, false},
        {return_pc_not_enough_memory, false, true, true},
        {return_bin_file_checksum_error, false, true, false},
        {return_error_bin_file_path, false, true, false},
        {return_not_dump_mode, false, false, true},
        {return_setting_value_error, false, false, true},
        {return_file_size_over_128K_bytes, false, false, true},
        {return_device_checksum_error, false, false, false},
        {return_setting_device_successful, false, false, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(isNoAnswer(c.result), c.noAnswer) << c.result;
        EXPECT_EQ(isImageCheckFailure(c.result), c.imageCheckFailure) << c.result;
        EXPECT_EQ(isToldByName(c.result), c.toldByName) << c.result;
    }
}

}  // namespace
