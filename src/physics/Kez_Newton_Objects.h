// The level's dynamic bodies: footballs, bowling balls, pins and brush objects.
#pragma once

// Filled in with the dynamic-body module.
struct TNewtonObject {};
