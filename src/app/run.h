#pragma once
// FIXME: the run loop.
