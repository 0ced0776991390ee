// Builds PASSCAL packets for tests (placeholder until the builder lands).
#pragma once
