/*
 * Gathers the error texts shared by the capture engine and its backends, so that both report the
 * same wording for the same failed step.
 */
#pragma once

#include <string>

namespace system_audio_capture::capture_errors {

// The texts the plug-in reports; the backends add the failed call's code.
inline constexpr const char* enumeratorFailed = "Audio qurilmalari ro'yxatini olib bo'lmadi";
// For a device chosen by id, when the fallback to the default output found nothing to record
// either; defaultMissing is for a start that asked for the default.
inline constexpr const char* chosenAndDefaultMissing = "Tanlangan qurilma ham, standarti ham topilmadi";
inline constexpr const char* defaultMissing = "Asosiy chiqish qurilmasi topilmadi";
inline constexpr const char* clientFailed = "Audio klientini ochib bo'lmadi";
inline constexpr const char* formatUnknown = "Audio formatini aniqlab bo'lmadi";
inline constexpr const char* loopbackRefused = "Loopback rejimini yoqib bo'lmadi";
// Reported by the engine without a code and never retried, like formatChanged below.
inline constexpr const char* formatUnsupported = "Qo'llab-quvvatlanmaydigan audio format";
inline constexpr const char* formatChanged = "Audio formati o'zgardi — uzatishni qayta boshlang";
inline constexpr const char* captureServiceFailed = "Ushlash xizmatini olib bo'lmadi";
inline constexpr const char* captureStartFailed = "Ushlashni boshlab bo'lmadi";
inline constexpr const char* packetFailed = "Audio paketini o'qib bo'lmadi";
inline constexpr const char* bufferFailed = "Audio buferini olib bo'lmadi";
// The waiter's answer when a start ends with neither a format nor a stored error.
inline constexpr const char* deviceSilent = "Audio qurilmasi javob bermadi";

} // namespace system_audio_capture::capture_errors
