#pragma once

namespace platform {

// Types of fields and parameters, as the module's statements use them. Numbers of the
// server's NUMBER kind are Float (codes, years, quantities); Integer is a 32-bit value.
enum class FieldType { Unknown, String, Integer, LargeInt, Float, Boolean, Date, DateTime, Blob };

} // namespace platform
