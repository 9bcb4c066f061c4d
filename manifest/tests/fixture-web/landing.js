document.documentElement.dataset.landing = "1";
