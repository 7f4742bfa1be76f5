// Carrier of the shared precompiled header (cmake/fenk_pch.h); no code of its own.
