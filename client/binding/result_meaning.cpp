/*
 * Turns a result code of the library into a ResultMeaning by looking it up in one fixed table of
 * code and meaning pairs; a code the table lacks means unknown. Several codes share one meaning:
 * each operation reports its own success code, and the file and image errors are grouped.
 */
#include "binding/result_meaning.h"

#include "TRK7700_DLL.h"

#include <array>
#include <utility>

namespace trk7700::client {
namespace {

using enum ResultMeaning;

// The count in the type must equal the number of entries. A smaller count does not compile, and a
// larger one fills the extra pairs with code 0 and the first enumerator, success.
constexpr std::array<std::pair<int32_t, ResultMeaning>, 38> kMeanings = {{
    {return_dump_db_successful, success},
    {return_can_not_open_com_port, portUnavailable},
    {return_into_dump_mode_fail, dumpModeRefused},
    {return_pc_not_enough_memory, outOfMemory},
    {return_can_not_create_db_file, fileFault},
    {return_can_not_create_sort_db_file, fileFault},
    {return_can_not_create_output_file, fileFault},
    {return_can_not_open_db_file, fileFault},
    {return_can_not_open_sort_db_file, fileFault},
    {return_can_not_open_output_tmp_file, fileFault},
    {return_device_time_out, noAnswer},
    {return_erase_db_successful, success},
    {return_setting_device_successful, success},
    {return_setting_value_error, settingRefused},
    {return_uncompleted_wave_files, voicePromptFault},
    {return_file_size_over_128K_bytes, voicePromptFault},
    {return_device_checksum_error, checksumFault},
    {return_timeInterval_over_3600second_error, settingRefused},
    {return_displacementinterval_over_3000meter_error, settingRefused},
    {return_read_dll_version_successful, success},
    {return_read_setting_value_successful, success},
    {return_error_wave_file_path, voicePromptFault},
    {return_into_dump_mode_successful, success},
    {return_exit_dump_mode, success},
    {return_not_dump_mode, connectionLost},
    {return_device_information_invalid, informationInvalid},
    {return_device_information_no_answer, noAnswer},
    {return_read_device_information_successful, success},
    {return_log_min_speed_over_20_knot_error, settingRefused},
    {return_error_bin_file_path, imageFault},
    {return_can_not_open_bin_file, imageFault},
    {return_bin_file_size_error, imageFault},
    {return_not_correct_bin_file, imageFault},
    {return_upgrade_firmware_successful, success},
    {return_bin_file_checksum_error, imageFault},
    {return_read_binfile_FW_version_successful, success},
    // The logger's receiver has no valid time yet: it answered nothing usable.
    {return_read_gps_utc_time_invalid, noAnswer},
    {return_read_gps_utc_time_successful, success},
}};

}  // namespace

// A linear search that returns the first matching pair, so a code listed twice takes its earlier
// meaning.
ResultMeaning resultMeaning(int32_t result)
{
    for (const auto &[value, meaning] : kMeanings)
        if (value == result) return meaning;
    return unknown;
}

}  // namespace trk7700::client
